#include "editors/ui/view_dialogs.h"

#include <QHeaderView>

#include "common/ui/controls.h"
#include "controls/ui/icons.h"
#include "controls/ui/picture_button.h"
#include "editors/matrix_views.h"
#include "formula/text_util.h"

namespace zeva::ui {

namespace {

QString q_trimmed(const std::string& s) { return QString::fromStdString(formula::trim(s)); }

struct Column {
  const char* caption;
  bool right;
};

// A report-form list with grid lines on the lists' background picture.
QTreeWidget* report_list(Dialog* d, const char* name, std::initializer_list<Column> columns) {
  auto* list = new QTreeWidget(d);
  list->setObjectName(name);
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);
  list->setSortingEnabled(false);
  list->header()->setSectionsClickable(false);
  list->header()->setStretchLastSection(false);
  show_grid_lines(list);
  QPalette p = list->palette();
  p.setBrush(QPalette::Base, QBrush(BMPBACK().pixmap()));
  list->setPalette(p);
  QStringList captions;
  for (const Column& c : columns) captions << QString::fromUtf8(c.caption);
  list->setHeaderLabels(captions);
  int i = 0;
  for (const Column& c : columns) {
    if (c.right) list->headerItem()->setTextAlignment(i, Qt::AlignRight | Qt::AlignVCenter);
    ++i;
  }
  return list;
}

void add_line(QTreeWidget* list, std::initializer_list<std::string> texts, std::initializer_list<bool> right) {
  auto* item = new QTreeWidgetItem(list);
  int i = 0;
  auto r = right.begin();
  for (const std::string& t : texts) {
    item->setText(i, q_trimmed(t));
    item->setTextAlignment(i, (r != right.end() && *r ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    ++i;
    if (r != right.end()) ++r;
  }
}

} // namespace

BM_MUHT_GOR_WIN::BM_MUHT_GOR_WIN(QWidget* owner, const std::string& ingredient) : Dialog(owner, "BM_MUHT_GOR_WIN") {
  setWindowTitle("Seçili YM'nin BM Muhtevası");
  setWindowIcon(ZVATOD().icon());
  resize_du(268, 233);
  LV_BMVALUES = report_list(this, "LV_BMVALUES",
                            {{"No", false}, {"Besin Maddesi Adı", false}, {"Birim", false},
                             {"Havada Kuru", true}, {"KM de", true}});
  place_du(LV_BMVALUES, 8, 8, 252, 191);
  PBTAMAM_BUTTON = picture_button(this, "PBTAMAM", ZVAOK2(), "Tamam", 121, 203, true, 25, 22);
  for (const editors::ContentLine& l : editors::nutrient_content(formula::sb(), ingredient))
    add_line(LV_BMVALUES, {l.NUM, l.BMNAME, l.BMUNIT, l.BMISVAL, l.BMDMVAL}, {false, false, false, true, true});
  AUTOSIZE(LV_BMVALUES);
}

void BM_MUHT_GOR_WIN::PBTAMAM() { end_dialog(1); }

HYM_KATILIYOR_WIN::HYM_KATILIYOR_WIN(QWidget* owner, const std::string& nutrient, const std::string& solution)
    : Dialog(owner, "HYM_KATILIYOR_WIN") {
  setWindowTitle("Seçili BM'ye YM Katkıları");
  setWindowIcon(TUVOAPP().icon());
  resize_du(224, 208);
  LV_HYEMKATILIYOR = report_list(this, "LV_HYEMKATILIYOR",
                                 {{"No", false}, {"Yem Maddesi Adı", false}, {"Çözüm, %", true}, {"Katkı, %", true}});
  place_du(LV_HYEMKATILIYOR, 8, 7, 208, 166);
  FT_COZUMYOK = new QLabel(this);
  FT_COZUMYOK->setObjectName("FT_COZUMYOK");
  FT_COZUMYOK->setAlignment(Qt::AlignCenter);
  FT_COZUMYOK->setWordWrap(true);
  place_du(FT_COZUMYOK, 8, 7, 208, 166);
  PBTAMAM_BUTTON = picture_button(this, "PBTAMAM", ZVAOK2(), "Tamam", 100, 177, true, 24, 22);
  const editors::Contributions c = editors::contributions(formula::sb(), nutrient, solution);
  for (const editors::ShareLine& l : c.lines)
    add_line(LV_HYEMKATILIYOR, {l.NUM, l.YMNAME, l.YMCOZM, l.KRATIO}, {false, false, true, true});
  AUTOSIZE(LV_HYEMKATILIYOR);
  const bool listed = c.state == editors::Contributions::State::Listed;
  LV_HYEMKATILIYOR->setVisible(listed);
  FT_COZUMYOK->setVisible(!listed);
  FT_COZUMYOK->setText(QString::fromStdString(editors::contributions_notice(c.state)).replace("\r\n", "\n"));
}

void HYM_KATILIYOR_WIN::PBTAMAM() { end_dialog(1); }

} // namespace zeva::ui

#include "moc_view_dialogs.cpp"
