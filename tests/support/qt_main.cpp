#include "qt_tests.h"

int main(int argc, char** argv) { return zeva::test::run_qt_tests(argc, argv); }
