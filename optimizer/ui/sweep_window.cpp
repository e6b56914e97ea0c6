#include "optimizer/ui/sweep_window.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QResizeEvent>
#include <algorithm>

#include "common/text_numbers.h"
#include "controls/ui/icons.h"
#include "formula/text_util.h"
#include "optimizer/optimizer_state.h"
#include "formula/set_document.h"
#include "platform/ui/command.h"

namespace zeva::ui {

namespace {

constexpr const char* kCaption = "Marjinal Ekonomik Analiz Sonuçları";
const QColor kOddRows(255, 255, 225);
const QColor kChanged(200, 0, 0);

MenuTable MEKO_ANAL_MENU() {
  return MenuTable{"MEKO_ANAL_MENU",
                   {
                       popup(21282, "&Pencere", "WINDOW"),
                       item(21283, "&Küçült", "WINDOWCASCADE", "Pencereyi küçük olarak düzenle", {}, true,
                            "WindowCascade"),
                       item(21284, "&Diz...", "WINDOWTILE", "Pencereyi dizili düzenle", {}, true, "WindowTile"),
                       separator(),
                       item(21286, "Ka&pat...", "CLOSE", "Ekonomik analiz penceresini kapat"),
                       end_popup(),
                       popup(21287, "&Yardım", "HELP"),
                       item(21288, "&İndeks\tF1", "HELPINDEX", "Yardım indeksi", "F1"),
                       item(21289, "İçin&dekiler", "HELPCOMMANDS", "İçindekiler listesini göster"),
                       item(21290, "İlgili &yardım", "HELPUSINGHELP", "İlgili yardımı çağır"),
                       separator(),
                       item(21292, "&Hakkında...", "QENHAKKINDA", "ZEVA_Vesk 1.0 hakkında"),
                       end_popup(),
                   },
                   {{21286, ToolImage::Close, "Kapat"}, {21288, ToolImage::Help, "İndeks"}}};
}

MenuTable MEKO_ANAL_CON_MENU() {
  return MenuTable{"MEKO_ANAL_CON_MENU",
                   {popup(21308, "Ya&zım", "_YAZIM"), item(21309, "Ka&pat...", "CLOSE", {}), end_popup()},
                   {}};
}

QString q(const std::string& s) { return QString::fromStdString(s); }

std::string ltrim(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

} // namespace

MEKO_ANAL_WIND::MEKO_ANAL_WIND(ShellWindow* owner, const std::vector<std::vector<std::string>>& results,
                               std::optional<Rows> rows, const std::function<bool()>& between)
    : ChildWindow(owner, "MEKO_ANAL_WIND") {
  setWindowTitle(kCaption);
  setWindowIcon(TUVOAPP().icon());
  set_menu(MEKO_ANAL_MENU());
  set_context_menu(MEKO_ANAL_CON_MENU());
  resize_du(509, 319);
  FT_BIRIMLER = new QLabel(this);
  FT_BIRIMLER->setObjectName("FT_BIRIMLER");
  place_du(FT_BIRIMLER, 4, 2, 500, 10);
  ODCBROWSER = new Grid(this);
  ODCBROWSER->setObjectName("ODCBROWSER");
  place_du(ODCBROWSER, 4, 14, 500, 299);
  footer_ = new GridFooter(ODCBROWSER, this);
  POSTINIT(results, std::move(rows), between);
}

Rows MEKO_ANAL_WIND::grid_rows(const std::vector<std::vector<std::string>>& list, std::size_t steps) {
  Rows rows;
  rows.reserve(list.size());
  const std::string blank(11, ' ');
  for (const std::vector<std::string>& r : list) {
    Row& row = rows.emplace_back();
    row.reserve(3 + steps);
    row.emplace_back(text_to_number(r.empty() ? std::string() : r[0]));
    for (std::size_t f = 1; f < 3 + steps; ++f) row.emplace_back(f < r.size() ? r[f] : blank);
  }
  return rows;
}

void MEKO_ANAL_WIND::POSTINIT(const std::vector<std::vector<std::string>>& results_in, std::optional<Rows> rows,
                              const std::function<bool()>& between) {
  const std::vector<std::vector<std::string>> results = results_in;  // the window's own copy
  auto go_on = [&] { return !between || between(); };
  const optimizer::OptimizerState& G = optimizer::state();
  setWindowTitle(q(formula::trim(G.CMEKOYMADI)) + "-" + kCaption);
  const formula::CostUnits units = formula::set_cost_units(formula::mbset().merged);
  FT_BIRIMLER->setText(q("Adım sütunlarının başlığı: fiyat (" + units.price_unit + "), fiyat x miktar (" + units.cost_unit +
                         "), set maliyeti (" + units.cost_unit + ");  hücreler ve alt satır: miktar (Ton)"));

  std::vector<FieldDesc> fields{{"YMKOD", "N", 3, 0}, {"YMNAME", "C", 25, 0}, {"YMPRICE", "C", 11, 0}};
  for (std::size_t j = 1; j <= results.size(); ++j) fields.push_back({"EANAL" + std::to_string(j), "C", 11, 0});
  if (!rows) rows = grid_rows(G.AMEKOYMLIST, results.size());
  ODCBROWSER->USE(std::make_shared<ARRAYSERVER>(std::move(fields), std::move(*rows)));
  ODCBROWSER->set_columns_movable(false);
  ODCBROWSER->ENABLESELECTOR(true);
  ODCBROWSER->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ODCBROWSER->set_grid_colour(QColor(190, 190, 190));
  ODCBROWSER->set_frozen_columns(2);  // code and name stay when the steps scroll
  QFont bold("Arial", 8);
  bold.setBold(true);
  ODCBROWSER->set_caption_font(bold);
  ODCBROWSER->horizontalHeader()->setFixedHeight(48);
  ODCBROWSER->add_condition(odd_rows(kOddRows));

  auto look = [](GridColumn* c, const QString& caption, Qt::Alignment align, int width) {
    c->caption = caption;
    c->alignment = align | Qt::AlignVCenter;
    c->caption_alignment = Qt::AlignCenter;
    c->editable = false;
    if (width > 0) c->width = width;
  };
  look(ODCBROWSER->add_column("YMKOD"), "\r\n\r\nKod", Qt::AlignHCenter, 40);
  look(ODCBROWSER->add_column("YMNAME"), "\r\n\r\nYem Maddesi Adı", Qt::AlignLeft, -1);
  // The price column holds a price cell's 11 characters whole.
  int price_width = QFontMetrics(ODCBROWSER->font()).horizontalAdvance(QString(12, '0'));
  for (const QString& line : {QString("Fiyatı,"), q(units.price_unit)})
    price_width = std::max(price_width, QFontMetrics(bold).horizontalAdvance(line) + 10);
  look(ODCBROWSER->add_column("YMPRICE"), q("\r\nFiyatı,\r\n" + units.price_unit), Qt::AlignRight, price_width);
  if (!go_on()) return;
  // The step columns all at once: a sweep may have a thousand.
  QStringList steps;
  for (std::size_t j = 1; j <= results.size(); ++j) steps << QString("EANAL%1").arg(j);
  const std::vector<GridColumn*> columns = ODCBROWSER->add_columns(steps);
  // The step columns are as wide as the widest figure of their captions: a
  // set's cost is written whole, in as many digits as it has.
  std::size_t widest = 0;
  for (const auto& r : results)
    for (std::size_t i = 0; i < 3 && i < r.size(); ++i) widest = std::max(widest, r[i].size());
  const int step_width = std::max(92, QFontMetrics(bold).horizontalAdvance(QString(int(widest), '8')) + 10);
  constexpr int kFirstStep = 4;  // the field of EANAL1
  for (std::size_t j = 1; j <= results.size(); ++j) {
    const auto& r = results[j - 1];
    auto part = [&](std::size_t i) { return i < r.size() ? r[i] : std::string(); };
    GridColumn* c = columns[j - 1];
    look(c, q(part(0) + "\r\n" + part(1) + "\r\n" + part(2)), Qt::AlignRight, step_width);
    if (j == 1) continue;
    // The amount differs from the first step's (blank cells count as 0).
    c->conditions.push_back({[field = kFirstStep + int(j) - 1](const GridRow& row) {
                               return text_to_number(formula::trim(row.text(FieldRef(field)))) !=
                                      text_to_number(formula::trim(row.text(FieldRef(kFirstStep))));
                             },
                             kChanged,
                             {}});
  }
  ODCBROWSER->apply_columns();
  if (!go_on()) return;

  // Footers: "#" under the code and the price, the set's tons under each step.
  std::vector<QString> footers;
  for (int c = 1; c <= ODCBROWSER->column_count(); ++c) {
    QString text;
    if (c == 1 || c == 3) text = "#";
    else if (c > 3 && std::size_t(c - 3) <= results.size()) {
      const auto& r = results[std::size_t(c - 4)];
      text = "# " + q(ltrim(r.size() > 3 ? r[3] : std::string()));
    }
    footers.push_back(text);
  }
  footer_->set_texts(footers);
  ODCBROWSER->REFRESH();
  ODCBROWSER->setFocus();
}

void MEKO_ANAL_WIND::resizeEvent(QResizeEvent* e) {
  ChildWindow::resizeEvent(e);
  if (!ODCBROWSER) return;
  // The grid keeps its place; the footer row lies under it.
  ODCBROWSER->resize(std::max(0, width() - 4 - ODCBROWSER->x()), std::max(0, height() - 24 - ODCBROWSER->y()));
  ODCBROWSER->REFRESH();
  footer_->place();
}

void MEKO_ANAL_WIND::HELPCOMMANDS() {
  if (shell()) call_by_name(shell(), "HELPCONTENTS");
}

// "İlgili yardım": the window's own topic.
void MEKO_ANAL_WIND::HELPUSINGHELP() { show_help_topic(this, "Marjinal Ekonomik Analiz Sonuçları"); }

} // namespace zeva::ui

#include "moc_sweep_window.cpp"
