// Times the report-to-PDF conversion of a 20-page summary report.
//   bench_pdf [program folder with PDF_Data] [runs]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "reports/pdf_report.h"
#include "platform/session.h"

namespace fs = std::filesystem;

// Benchmarks make_report_pdf by writing a synthetic fixed-width text file into a per-process temp
// folder, converting it repeatedly, and printing mean and best wall time. The page count comes
// from the first "/Count " in the output PDF. Exit code 0 means 20 pages, 1 a failed conversion, 2
// any other count.
int main(int argc, char** argv) {
  zeva::Session session;
  const fs::path prog = argc > 1 ? fs::path(argv[1]) : fs::path(__FILE__).parent_path().parent_path() / "data";
  // A non-numeric, zero or negative runs argument is clamped to one run.
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  const fs::path root = fs::temp_directory_path() / ("zeva-bench-pdf-" + std::to_string(::getpid()));
  zeva::pdf_out_folder(root);
  const fs::path text = zeva::pdf_text_file(root);
  {
    // 47 body lines fit a page under the header: 20 pages.
    std::ofstream out(text, std::ios::binary);
    for (int i = 0; i < 20 * 47 - 2; ++i) {
      char line[128];
      std::snprintf(line, sizeof line, "%-6d %-25s %11.3f %11.3f %11.3f %11.2f", i, "Mısır küspesi (Şeker)",
                    i * 1.25, i * 0.5, i * 0.75, i * 12.5);
      std::string l(line);
      // Pads or cuts each line to exactly 100 bytes; the Turkish text is multibyte UTF-8, so
      // snprintf widths count bytes, not characters.
      l.resize(100, ' ');
      out << l << "\n";
    }
  }
  zeva::PdfChapters ch;
  ch.title = "Korvane Yem Şirketi";
  ch.date_line = "Tarih: 12.12.2026 - Saat: 13:45:00";
  ch.chapter_title = "Özet Çözüm Raporu";
  ch.text_file = text;
  ch.has_chapter = true;

  fs::path pdf;
  double best = 1e9, total = 0;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    // Each run overwrites pdf, so only the last run's file is checked; a failure returns before
    // the temp folder is removed.
    if (!zeva::make_report_pdf(ch, prog, root, &pdf)) return 1;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    best = std::min(best, ms);
    total += ms;
  }
  std::ifstream in(pdf, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto pos = file.find("/Count ");
  // Adding 7 skips "/Count " so atoi reads the number that follows.
  const int pages = pos == std::string::npos ? 0 : std::atoi(file.c_str() + pos + 7);
  std::printf("bench_pdf: %d pages, %zu bytes; %d runs, mean %.2f ms, best %.2f ms\n", pages, file.size(), runs,
              total / runs, best);
  fs::remove_all(root);
  return pages == 20 ? 0 : 2;
}
