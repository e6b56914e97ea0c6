// The user guides of both programs: every help topic that the code passes has
// its place in the guide of its program, every link and picture of the guides
// resolves, and both programs find their guide after the install step.
#include <QImage>
#include <QRegularExpression>
#include <QUrl>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "common/folder_set.h"
#include "maintenance/ui/main_shell.h"
#include "platform/settings.h"
#include "platform/ui/help_display.h"
#include "shell/setup.h"
#include "startup/startup.h"
#include "reports/ui/pad_menus.h"
#include "shell/ui/shell_menus.h"
#include "shell/ui/shell_window.h"
#include "support/screenshot.h"
#include "support/test_env.h"

namespace zeva::test {
namespace {

namespace fs = std::filesystem;

const char* const kFormulationGuide = "ZEVA_Tuvo12.html";
const char* const kMaintenanceGuide = "ZEVA_Zov12.html";

// ---- topics in the code -------------------------------------------------------------------------

struct CodeTopic {
  std::string topic;
  fs::path file;
};

// The arguments of the call whose "(" is at `open`, split at its top-level
// commas (string literals and nested brackets kept whole).
std::vector<std::string> call_arguments(const std::string& src, std::size_t open) {
  std::vector<std::string> args;
  std::string current;
  int depth = 0;
  for (std::size_t i = open; i < src.size(); ++i) {
    const char c = src[i];
    if (c == '"' || c == '\'') {
      std::size_t j = i + 1;
      while (j < src.size() && src[j] != c) j += src[j] == '\\' ? 2 : 1;
      current += src.substr(i, j - i + 1);
      i = j;
      continue;
    }
    if (c == '(' || c == '[' || c == '{') {
      if (depth++ == 0) continue;
    } else if (c == ')' || c == ']' || c == '}') {
      if (--depth == 0) {
        args.push_back(current);
        return args;
      }
    } else if (c == ',' && depth == 1) {
      args.push_back(current);
      current.clear();
      continue;
    }
    current += c;
  }
  return {};
}

std::vector<std::string> string_literals(const std::string& text) {
  std::vector<std::string> out;
  static const std::regex literal(R"re("((?:[^"\\]|\\.)*)")re");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), literal); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1]);
  return out;
}

// Every topic name the sources pass: the string literals handed to the help
// display (show_help_topic, the report pads' help_topic hook) and the help
// contexts of menu items (item's 7th argument) and popups (popup's 5th).
std::vector<CodeTopic> topics_in_code(const fs::path& root) {
  static const std::set<std::string> not_code = {"tests", "bench", "fuzz", "data", "docs", "scripts", "cmake"};
  static const std::regex call(R"re(\b(show_help_topic|help_topic|item|popup)\s*\()re");
  std::vector<CodeTopic> found;
  for (const fs::directory_entry& top : fs::directory_iterator(root)) {
    const std::string name = top.path().filename().string();
    if (!top.is_directory() || not_code.count(name) || name.starts_with(".") || name.starts_with("build")) continue;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(top.path())) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      const std::string src = read_file(e.path());
      for (auto it = std::sregex_iterator(src.begin(), src.end(), call); it != std::sregex_iterator(); ++it) {
        const std::string function = (*it)[1];
        const std::vector<std::string> args =
            call_arguments(src, std::size_t(it->position(0) + it->length(0) - 1));
        std::vector<std::string> topics;
        if (function == "item" && args.size() >= 7)
          topics = string_literals(args[6]);
        else if (function == "popup" && args.size() >= 5)
          topics = string_literals(args[4]);
        else if (function == "show_help_topic" || function == "help_topic")
          for (const std::string& a : args)
            for (const std::string& t : string_literals(a)) topics.push_back(t);
        for (const std::string& t : topics)
          if (t.find_first_not_of(' ') != std::string::npos) found.push_back({t, fs::relative(e.path(), root)});
      }
    }
  }
  return found;
}

// The guides a source file's topics are shown from: the maintenance program's
// folders use its guide, the shared platform layers both, the rest the
// formulation program's.
std::vector<std::string> guides_of(const fs::path& file) {
  const std::string top = file.begin()->string();
  if (top == "maintenance" || top == "updater") return {kMaintenanceGuide};
  if (top == "platform" || top == "common" || top == "controls") return {kFormulationGuide, kMaintenanceGuide};
  return {kFormulationGuide};
}

// The guides as the install step lays them into a program folder.
fs::path laid_guides() {
  const fs::path prog = fresh_dir("prog");
  std::ostringstream log;
  EXPECT_TRUE(shell::install_help_files(source_dir() / "data", prog, log)) << log.str();
  return prog;
}

TEST(Guides, EveryTopicTheCodePassesHasItsPlaceInItsProgramsGuide) {
  const std::vector<CodeTopic> topics = topics_in_code(source_dir());
  // The scan sees the kinds of topic the programs pass (a broken scan finds none).
  std::set<std::string> names;
  for (const CodeTopic& t : topics) names.insert(t.topic);
  for (const char* known : {"HelpIndex", "HelpContents", "File_Exit", "File", "Tekli Formül Verileri",
                            "İkili Veri Giriş Pencereleri", "Rapor Editörü", "Referans Matris Yazımı"})
    EXPECT_TRUE(names.count(known)) << known << " not found in the code";

  const fs::path prog = laid_guides();
  std::map<std::string, std::unique_ptr<ui::HelpDisplay>> guides;
  for (const char* g : {kFormulationGuide, kMaintenanceGuide}) {
    guides[g] = std::make_unique<ui::HelpDisplay>(prog / g, nullptr);
    std::string error;
    ASSERT_TRUE(guides[g]->load(&error)) << error;
  }
  for (const CodeTopic& t : topics)
    for (const std::string& g : guides_of(t.file))
      EXPECT_TRUE(guides[g]->has_topic(QString::fromStdString(t.topic)))
          << "\"" << t.topic << "\" (" << t.file.string() << ") has no anchor in " << g;
}

// ---- links and pictures ---------------------------------------------------------------------------

// Checks one installed guide: every internal link goes to an anchor of the
// guide, every picture is a picture beside it, no anchor name is given twice,
// and every chapter and section heading has an anchor for the contents.
void check_guide(const fs::path& guide) {
  SCOPED_TRACE(guide.string());
  ASSERT_TRUE(fs::is_regular_file(guide));
  const QString html = QString::fromStdString(read_file(guide));
  ui::HelpDisplay display(guide, nullptr);
  std::string error;
  ASSERT_TRUE(display.load(&error)) << error;

  std::map<QString, int> names;
  static const QRegularExpression anchor(R"re((?:\bid|<a\s[^>]*\bname)\s*=\s*"([^"]*)")re");
  for (auto it = anchor.globalMatch(html); it.hasNext();) ++names[it.next().captured(1)];
  for (const auto& [name, count] : names) {
    EXPECT_EQ(count, 1) << "anchor \"" << name.toStdString() << "\" is given " << count << " times";
    EXPECT_TRUE(display.has_topic(name)) << "anchor \"" << name.toStdString() << "\" not seen by the display";
  }

  static const QRegularExpression ref(R"re(\b(href|src)\s*=\s*"([^"]*)")re");
  int links = 0;
  for (auto it = ref.globalMatch(html); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const QString target = m.captured(2);
    const QUrl url(target);
    EXPECT_TRUE(url.scheme().isEmpty()) << target.toStdString() << ": the guide links only within itself";
    if (m.captured(1) == "src") {
      const fs::path file = guide.parent_path() / url.path().toStdString();
      EXPECT_FALSE(QImage(QString::fromStdString(file.string())).isNull()) << target.toStdString() << " is no picture";
      continue;
    }
    ++links;
    EXPECT_TRUE(url.path().isEmpty()) << target.toStdString() << ": links stay in the guide";
    EXPECT_TRUE(names.count(url.fragment(QUrl::FullyDecoded)))
        << target.toStdString() << ": no such anchor in the guide";
  }
  EXPECT_GT(links, 0);

  static const QRegularExpression heading(R"re(<h([1-3])(\s[^>]*)?>)re");
  for (auto it = heading.globalMatch(html); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    EXPECT_TRUE(m.captured(2).contains("id=")) << m.captured(0).toStdString() << " has no anchor for the contents";
  }
}

TEST(Guides, EveryLinkAndPictureOfBothGuidesResolves) {
  const fs::path prog = laid_guides();
  check_guide(prog / kFormulationGuide);
  check_guide(prog / kMaintenanceGuide);
}

// Every picture the guides show is taken by a test that opens its window as the
// guide tells (save_guide_picture), so that one run renews them all
// (scripts/guide-pictures.sh), and the pictures folder holds no other picture.
TEST(Guides, EveryPictureOfTheGuidesIsTakenByATest) {
  std::set<std::string> shown;
  static const std::regex picture(R"re(<img\s[^>]*\bsrc\s*=\s*"yardim/([^"]+)\.png")re");
  for (const char* g : {kFormulationGuide, kMaintenanceGuide}) {
    const std::string html = read_file(source_dir() / "data" / "help" / g);
    for (auto it = std::sregex_iterator(html.begin(), html.end(), picture); it != std::sregex_iterator(); ++it)
      shown.insert((*it)[1]);
  }
  EXPECT_GT(shown.size(), 10u) << "the scan finds the guides' pictures";

  std::set<std::string> taken;
  static const std::regex taking(R"re(save_guide_picture\s*\([^;]*?"([a-z_]+)")re");
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(source_dir() / "tests")) {
    if (!e.is_regular_file() || e.path().extension() != ".cpp" || e.path().parent_path().filename() == "support")
      continue;
    const std::string src = read_file(e.path());
    for (auto it = std::sregex_iterator(src.begin(), src.end(), taking); it != std::sregex_iterator(); ++it)
      taken.insert((*it)[1]);
  }
  for (const std::string& name : shown) EXPECT_TRUE(taken.count(name)) << name << ".png is taken by no test";
  for (const std::string& name : taken) EXPECT_TRUE(shown.count(name)) << name << ".png is taken but no guide shows it";
  for (const fs::directory_entry& e : fs::directory_iterator(source_dir() / "data" / "help" / "yardim"))
    EXPECT_TRUE(shown.count(e.path().stem().string())) << e.path().filename().string() << " is in no guide";
}

// ---- menus ----------------------------------------------------------------------------------------

// A caption as a menu shows it: the mnemonic's "&" taken out, the shortcut in
// parentheses after it ("Yeni... (Ctrl+Y)"), or left out.
std::string shown_caption(const QString& caption, bool with_key) {
  QString text = caption;
  text.remove('&');
  const qsizetype tab = text.indexOf('\t');
  if (tab < 0) return text.toStdString();
  return (text.left(tab) + (with_key ? " (" + text.mid(tab + 1) + ")" : QString())).toStdString();
}

// The popup's own caption and its items (a sub-menu by its caption), as a
// guide's menu table lists them: "Dosya" and "Yeni... (Ctrl+Y), Aç... (Ctrl+A)".
std::pair<std::string, std::string> menu_row(const ui::MenuTable& table, const QString& popup, bool with_keys) {
  std::string caption, items;
  int depth = 0;
  for (const ui::MenuEntry& e : table.entries) {
    if (depth == 0) {
      if (e.kind == ui::MenuKind::Popup && QString(e.caption).remove('&') == popup) {
        caption = shown_caption(e.caption, false);
        depth = 1;
      }
      continue;
    }
    if (e.kind == ui::MenuKind::EndPopup && --depth == 0) break;
    if (depth == 1 && (e.kind == ui::MenuKind::Item || e.kind == ui::MenuKind::Popup))
      items += (items.empty() ? "" : ", ") + shown_caption(e.caption, with_keys);
    if (e.kind == ui::MenuKind::Popup) ++depth;
  }
  EXPECT_FALSE(caption.empty()) << table.name.toStdString() << " has no menu " << popup.toStdString();
  return {caption, items};
}

// The text with every parenthesised remark taken out.
std::string without_remarks(std::string text) {
  static const std::regex remark(R"re( \([^)]*\))re");
  return std::regex_replace(text, remark, "");
}

// The menu tables of the guides list each menu's items as the menus show them
// (a row is its two cells, their tags taken out, and the blank of its line's end).
TEST(Guides, TheMenuTablesListTheItemsOfTheMenus) {
  const std::string formulation = guide_text(kFormulationGuide);
  const auto lists = [&formulation](const std::string& row_caption, const std::string& items) {
    EXPECT_NE(formulation.find(row_caption + items + " "), std::string::npos)
        << "the guide's row \"" << row_caption << "\" does not read \"" << items << "\"";
  };
  // "Dosya menüleri": each mode's file menu, and the report pad's.
  lists("Başlangıç", menu_row(ui::QEN_MAIN_MENU(), "Dosya", true).second);
  lists("Tekli çözüm", menu_row(ui::EMPTYSHELLMENU_SB(), "Dosya", true).second);
  lists("Çoklu çözüm", menu_row(ui::EMPTYSHELLMENU(), "Dosya", true).second);
  lists("Rapor editörü", menu_row(ui::STANDARDPADMENU(), "Dosya", true).second);
  // "Tekli çözüm menüsü" and "Çoklu çözüm menüsü": the other menus of each mode.
  for (const QString popup : {"Aktif Problem Girişleri", "Rapor Hazırla", "Sonuçlar", "Araçlar", "Yardım"}) {
    const auto [caption, items] = menu_row(ui::EMPTYSHELLMENU_SB(), popup, true);
    lists(caption, items);
  }
  for (const QString popup : {"Tüm Formüller", "Tek Formül Verileri", "Rapor", "Sonuçlar", "Araçlar", "Yardım"}) {
    const auto [caption, items] = menu_row(ui::EMPTYSHELLMENU(), popup, true);
    lists(caption, items);
  }

  // The maintenance program's main menu, its remarks in parentheses aside.
  const std::string maintenance = without_remarks(guide_text(kMaintenanceGuide));
  for (const QString popup : {"Dosya", "Veri Girişleri", "Veritabanı", "Araçlar", "Yardım"}) {
    const auto [caption, items] = menu_row(maint_ui::EMPTYSHELLMENU(), popup, false);
    EXPECT_NE(maintenance.find(caption + items + " "), std::string::npos)
        << "the guide's row \"" << caption << "\" does not read \"" << items << "\"";
  }
}

// ---- README ---------------------------------------------------------------------------------------

// What the README says the base farm comes with is what the setup step lays.
TEST(Guides, TheReadmeCountsTheStarterDatabaseAsTheSetupLaysIt) {
  shell::StarterData data;
  std::string error;
  ASSERT_TRUE(shell::read_starter(source_dir() / "data" / "starter", &data, &error)) << error;
  const std::string readme = read_file(source_dir() / "README.md");
  static const std::regex counts(R"re((\d+)\s+feed\s+ingredients,\s+(\d+)\s+nutrients\s+and\s+(\d+)\s+animal\s+types)re");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(readme, m, counts)) << "README.md names no starter counts";
  EXPECT_EQ(std::stoul(m[1]), data.ingredients.size()) << "feed ingredients";
  EXPECT_EQ(std::stoul(m[2]), data.nutrients.size()) << "nutrients";
  EXPECT_EQ(std::stoul(m[3]), data.animal_types.size()) << "animal types";
  EXPECT_EQ(data.samples.size(), 5u);
  EXPECT_NE(readme.find("five sample formulas, ORNEK1 to ORNEK5"), std::string::npos);
}

// ---- install ------------------------------------------------------------------------------------

TEST(Guides, BothProgramsFindTheirGuideAfterTheInstallCommand) {
  use_fresh_home();
  const fs::path prefix = fresh_dir("prefix");
  std::string out;
  ASSERT_EQ(run_capture({ZEVA_CMAKE_COMMAND, "--install", ZEVA_BINARY_DIR, "--prefix", prefix.string()}, &out), 0)
      << out;
  ASSERT_EQ(run_capture({(source_dir() / "scripts" / "post-install.sh").string(), prefix.string()}, &out), 0) << out;

  // Start-up takes the program folder from the settings the install wrote.
  ASSERT_TRUE(startup::read_folders(nullptr));
  const fs::path prog = folder_set().PROGFOLDER;
  EXPECT_TRUE(fs::equivalent(prog, prefix / "share" / "zeva"));
  {
    ui::SSHELLWINDOW formulation;
    ASSERT_NE(formulation.help_display(), nullptr);
    EXPECT_EQ(formulation.help_display()->guide(), prog / kFormulationGuide);
    std::string error;
    EXPECT_TRUE(formulation.help_display()->load(&error)) << error;
  }
  {
    maint_ui::SSHELLWINDOW maintenance;
    ASSERT_NE(maintenance.help_display(), nullptr);
    EXPECT_EQ(maintenance.help_display()->guide(), prog / kMaintenanceGuide);
    std::string error;
    EXPECT_TRUE(maintenance.help_display()->load(&error)) << error;
  }
  check_guide(prog / kFormulationGuide);
  check_guide(prog / kMaintenanceGuide);
}

// The value of the key `key` in a desktop entry's [Desktop Entry] group, with
// the escapes of a string value undone ("\\" is one backslash).
std::string desktop_value(const fs::path& entry, const std::string& key) {
  std::istringstream in(read_file(entry));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with(key + "=")) continue;
    std::string value;
    for (std::size_t i = key.size() + 1; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        const char c = line[++i];
        value += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
      } else {
        value += line[i];
      }
    }
    return value;
  }
  return {};
}

// The program an Exec value starts: its first argument, unquoted as the
// desktop entry specification quotes ("..." with \" \` \$ \\ inside); "%%" is
// a percent sign.
std::string exec_program(const std::string& exec) {
  std::string arg;
  std::size_t i = 0;
  if (!exec.empty() && exec[0] == '"') {
    for (i = 1; i < exec.size() && exec[i] != '"'; ++i) {
      if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
      arg += exec[i];
    }
    if (i == exec.size()) return {};  // no closing quote
  } else {
    for (; i < exec.size() && exec[i] != ' '; ++i) arg += exec[i];
  }
  for (std::size_t p = 0; (p = arg.find("%%", p)) != std::string::npos; ++p) arg.erase(p, 1);
  return arg;
}

// Installed into a prefix other than the configured one (twice from one build,
// the second prefix with blanks, quotes and a dollar sign in it, which Exec=
// must quote), each menu entry starts the programs of its own installation.
// (GLib's desktop entry reader was checked by hand to start the same program.)
TEST(Guides, TheDesktopEntriesStartTheProgramsOfTheirOwnInstallation) {
  use_fresh_home();
  for (const std::string stem : {"first", "other prefix 'x' \"y\" $z"}) {
    SCOPED_TRACE(stem);
    const fs::path prefix = fresh_dir(stem);
    std::string out;
    ASSERT_EQ(run_capture({ZEVA_CMAKE_COMMAND, "--install", ZEVA_BINARY_DIR, "--prefix", prefix.string()}, &out), 0)
        << out;
    for (const auto& [entry, program] : {std::pair{"zeva-tuvo12.desktop", "ZEVA_Tuvo12"},
                                         std::pair{"zeva-rod11.desktop", "ZEVA_Rod11"}}) {
      SCOPED_TRACE(entry);
      const fs::path file = prefix / "share" / "applications" / entry;
      ASSERT_TRUE(fs::is_regular_file(file));
      const std::string exec = desktop_value(file, "Exec");
      const fs::path started = exec_program(exec);
      EXPECT_EQ(started, prefix / "bin" / program) << "Exec=" << exec;
      EXPECT_TRUE(fs::is_regular_file(started)) << "Exec=" << exec;
      EXPECT_TRUE(fs::is_regular_file(prefix / "share" / "icons" / "hicolor" / "scalable" / "apps" /
                                      (desktop_value(file, "Icon") + ".svg")));
    }
    // The formulation program's entry passes the file it is given.
    EXPECT_TRUE(desktop_value(prefix / "share" / "applications" / "zeva-tuvo12.desktop", "Exec").ends_with(" %f"));
  }
}

} // namespace
} // namespace zeva::test
