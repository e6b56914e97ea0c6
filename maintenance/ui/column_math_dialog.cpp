#include "maintenance/ui/column_math_dialog.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>

#include "common/text_numbers.h"
#include "common/turkish_text.h"
#include "controls/ui/icons.h"
#include "controls/ui/picture_button.h"
#include "maintenance/column_math.h"
#include "maintenance/ui/dialogs.h"

namespace zeva::maint_ui {

COLONMATHS::COLONMATHS(QWidget* owner, const std::vector<FieldDesc>& fields)
    : ui::Dialog(owner, "COLONMATHS"), names_(maint::math_columns(fields)) {
  setWindowTitle("Kolon Aritmetiği");
  setWindowIcon(QIV_MAIN().icon());
  setWhatsThis("Şeçili kolona dört işlem uygulanır.");
  resize_du(152, 78);
  FIXEDTEXT1 = new QLabel("Seçili kolona uygulanacak değer:", this);
  FIXEDTEXT1->setObjectName("FIXEDTEXT1");
  place_du(FIXEDTEXT1, 8, 6, 136, 10);
  CBVALAP = new ui::XQCOMBOBOX(this);
  CBVALAP->setObjectName("CBVALAP");
  CBVALAP->setEditable(true);
  CBVALAP->setInsertPolicy(QComboBox::NoInsert);
  // A column is taken only when picked from the list: typed letters must stay as
  // typed (and be refused), not be completed into a column's name.
  CBVALAP->setCompleter(nullptr);
  for (const std::string& n : names_) CBVALAP->addItem(QString::fromStdString(n));
  CBVALAP->setCurrentIndex(-1);
  CBVALAP->setEditText(QString());
  place_du(CBVALAP, 8, 18, 136, 13);
  const QFont signs = ui::layout_font("MS Sans Serif", 10);
  struct B {
    QPushButton** button;
    const char* command;
    const char* caption;
    const char* tip;
    int x;
  };
  for (const B& b : {B{&PBARTI_BUTTON, "PBARTI", "+", "Artı", 8}, B{&PBEKSI_BUTTON, "PBEKSI", "--", "Eksi", 30},
                     B{&PBCARPI_BUTTON, "PBCARPI", "*", "Çarpı", 52}, B{&PBBOLU_BUTTON, "PBBOLU", "/", "Bölü", 74},
                     B{&PBKOP_BUTTON, "PBKOP", "K", "Seçili kolona; girilen değer/seçilen kolon kopyalanıyor", 96}}) {
    *b.button = add_button(b.command, b.caption, b.x, 42, 20, 22);
    (*b.button)->setToolTip(b.tip);
    (*b.button)->setFont(signs);
  }
  PBIPTAL_BUTTON = ui::picture_button(this, "PBIPTAL", ui::ZVAIPTAL2(), "İptal", 122, 42, true, 22, 22);
  connect(CBVALAP, qOverload<int>(&QComboBox::activated), this, [this] { LISTBOXSELECT(); });
  // Typing after a pick makes the operand a number again.
  connect(CBVALAP->lineEdit(), &QLineEdit::textEdited, this, [this] { picked_ = false; });
  operand_ = new ui::NumberField(CBVALAP->lineEdit(), true,
                                [](const std::string& plain, std::string*) -> std::optional<std::string> {
                                  return SDAYA(plain, 4);
                                });
  CBVALAP->lineEdit()->installEventFilter(this);
  setTabOrder(CBVALAP, PBARTI_BUTTON);
  setTabOrder(PBARTI_BUTTON, PBEKSI_BUTTON);
  setTabOrder(PBEKSI_BUTTON, PBCARPI_BUTTON);
  setTabOrder(PBCARPI_BUTTON, PBBOLU_BUTTON);
  setTabOrder(PBBOLU_BUTTON, PBKOP_BUTTON);
  setTabOrder(PBKOP_BUTTON, PBIPTAL_BUTTON);
  CBVALAP->setFocus();
}

bool COLONMATHS::ISFLDNAME(const std::string& text) {
  if (picked_ && std::find(names_.begin(), names_.end(), text) != names_.end()) CVTYPE = "A";
  return CVTYPE == "A";
}

// A column picked from the list is put in by the list, not typed: the field takes it as it stands.
bool COLONMATHS::EDITFOCUSCHANGE() { return operand_->take().has_value(); }

bool COLONMATHS::eventFilter(QObject* watched, QEvent* event) {
  // Enter moves on to the buttons once the operand is taken.
  if (watched == CBVALAP->lineEdit() && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (EDITFOCUSCHANGE()) focusNextChild();
      return true;
    }
  }
  return ui::Dialog::eventFilter(watched, event);
}

void COLONMATHS::operation(const char* op) {
  if (!EDITFOCUSCHANGE()) return;
  const std::string text = trim(CBVALAP->currentText().toStdString());
  if (text.empty()) {
    CBVALAP->setFocus();
    return;
  }
  CVTYPE = "N";
  ISFLDNAME(text);
  CVALUEX = text;
  COPERAT = op;
  end_dialog(1);
}

void COLONMATHS::PBIPTAL() {
  CVALUEX.clear();
  COPERAT.clear();
  CVTYPE = "U";
  end_dialog(0);
}

} // namespace zeva::maint_ui

#include "moc_column_math_dialog.cpp"
