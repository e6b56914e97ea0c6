// The reference-matrix editor over a matrix of 2,000 ingredients and 60
// nutrients: opening the window (matrix read through the ciphering server
// behind the wait notice, grid set up and painted), a column arithmetic over
// every row, and a save (a complete ciphered copy written beside the old
// table and put in place as a table set). Plain timed driver on the offscreen platform;
// prints its figures.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/folder_set.h"
#include "maintenance/column_math.h"
#include "maintenance/ui/matrix_editor.h"
#include "platform/message_service.h"
#include "platform/session.h"
#include "shared_tables/cipher_server.h"
#include "shared_tables/reference_tables.h"
#include "synthetic_matrix.h"

using namespace zeva;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kIngredients = 2000;
constexpr int kNutrients = 60;
constexpr int kRuns = 5;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Counts the wait notices shown.
class NoticeCount : public QObject {
public:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show && qobject_cast<maint_ui::ALERT*>(o)) ++shown;
    return false;
  }
  int shown = 0;
};

bool make_farm(const std::filesystem::path& dir) {
  const std::vector<std::string> abbreviations = bench::synthetic_abbreviations(kNutrients);
  {
    DbfTable bm;
    if (!DbfTable::create(dir / kNutrientTable, nutrient_structure(15)) || !bm.open(dir / kNutrientTable)) return false;
    for (std::size_t i = 0; i < abbreviations.size(); ++i) {
      bm.append();
      bm.put_number("KOD", double(i + 1));
      bm.put_text("NAME", "Besin " + abbreviations[i]);
      bm.put_text("ABRRE", abbreviations[i]);
      bm.put_text("UNIT", "%");
      bm.put_number("DECIM", 4);
    }
    bm.commit();
  }
  // KOD four digits wide: the layout's three number 999 rows at most.
  TableStructure structure = matrix_structure(abbreviations, RepeatedAbbreviation::Keep);
  structure[0].length = 4;
  if (!DbfTable::create(dir / kMatrixTable, structure)) return false;
  CRYPTDBSERVER rm(dir / kMatrixTable, false, false);
  if (!rm.is_open()) return false;
  bench::append_synthetic_rows(rm, kIngredients);
  return rm.commit();
}

// Answers No to every question (no backup copy after the saves) and shows nothing.
class NoToQuestions : public MessageService {
public:
  MsgAnswer show(const MessageBoxRequest& box) override {
    if (box.buttons != MsgButtons::YesNo) std::fprintf(stderr, "[%s] %s\n", box.title.c_str(), box.text.c_str());
    return box.buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Ok;
  }
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zeva_bench_matrix_editor";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "home");
  setenv("HOME", (dir / "home").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  zeva::Session session;
  folder_set().FARMFOLDER = dir;
  set_message_service(std::make_shared<NoToQuestions>());
  if (!make_farm(dir)) {
    std::fprintf(stderr, "could not build the farm's tables\n");
    return 1;
  }
  NoticeCount notices;
  app.installEventFilter(&notices);
  ui::ShellWindow shell;
  shell.resize(1200, 800);
  shell.show();
  QApplication::processEvents();

  std::vector<double> open_ms, math_ms, save_ms;
  bool ok = true;
  for (int run = 0; run < kRuns && ok; ++run) {
    auto t = Clock::now();
    auto* w = new maint_ui::RM_EDIT_WINDOW(&shell);
    if (!w->POSTINIT()) {
      delete w;
      ok = false;
      break;
    }
    shell.open_child(w);
    QApplication::processEvents();  // painted
    open_ms.push_back(ms_since(t));
    ok = ok && w->rows()->RECCOUNT() == kIngredients && w->BROWSER->column_count() == 5 + kNutrients;

    // Every price times 1.01 (the command's work without its dialog).
    t = Clock::now();
    const maint::ColumnMath m{3, '*', maint::OperandKind::Number, "1.01", 0};
    const maint::ColumnMathPlan plan = maint::plan_column_math(w->rows()->DATA(), m);
    w->BROWSER->SUSPENDUPDATE();
    maint::apply_column_math(*w->rows(), m, plan);
    w->BROWSER->RESTOREUPDATE();
    w->BROWSER->REFRESH();
    w->set_RMCHANGE(true);
    math_ms.push_back(ms_since(t));

    t = Clock::now();
    ok = ok && w->RMATRIXKAYDI();
    save_ms.push_back(ms_since(t));
    w->end_window();
    QApplication::processEvents();
  }
  if (!ok) {
    std::fprintf(stderr, "the editor failed\n");
    return 1;
  }
  std::printf("matrix editor: %d ingredients x %d nutrients (%d fields), %d runs\n", kIngredients, kNutrients,
              5 + kNutrients, kRuns);
  std::printf("open (read behind the wait notice, grid painted): median %7.1f ms, max %7.1f ms\n", median(open_ms),
              *std::max_element(open_ms.begin(), open_ms.end()));
  std::printf("column arithmetic over every row:               median %7.1f ms\n", median(math_ms));
  std::printf("save (complete ciphered copy, put in place):     median %7.1f ms, max %7.1f ms\n", median(save_ms),
              *std::max_element(save_ms.begin(), save_ms.end()));
  std::printf("wait notices shown: %d of %d opens\n", notices.shown, kRuns);
  std::filesystem::remove_all(dir);
  return notices.shown == kRuns ? 0 : 1;
}
