/*
 * Builds a fixed-size password dialog with a choice of coding and letter case; the button pressed
 * becomes the modal result. The caller sets the radio indices before each run and afterwards reads
 * the password and indices back. The validator and the letter-case buttons share one rule value,
 * so new input and text already in the edit both follow the choice. The text stays in the edit
 * after closing until wipePassword overwrites it.
 */
#include "pwd_dlg.h"

#include <QAction>
#include <QButtonGroup>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QValidator>

#include "support/secrets.h"

namespace {

// Changes the case character by character, so the text keeps its length
// (and the cursor its place): 0 upper, 1 lower, other rules as typed.
QString apply_letter_case(QString text, int rule)
{
    // QChar maps one character to exactly one, so "ß" stays "ß" under rule 0, where
    // QString::toUpper would give "SS" and lengthen the text.
    for (QChar& c : text) {
        if (rule == 0) c = c.toUpper();
        if (rule == 1) c = c.toLower();
    }
    return text;
}

// Applies the letter-case rule to everything typed or pasted into the edit.
class LetterCaseValidator : public QValidator {
public:
    // Holds the rule by reference, so a change made in RgKindClick applies to the next key typed
    // without a new validator.
    explicit LetterCaseValidator(const int& rule, QObject* parent) : QValidator(parent), rule_(rule) {}
    State validate(QString& input, int&) const override
    {
        // Input is rewritten in place and never rejected; the cursor argument can be ignored
        // because the length does not change.
        input = apply_letter_case(input, rule_);
        return Acceptable;
    }

private:
    const int& rule_;
};

// The font at the given pixel height, or smaller where a substitute for a
// missing face would not fit the text into the width.
QFont fitting_font(QFont font, int pixels, bool bold, const QString& text, int width)
{
    font.setBold(bold);
    // Starting at 19, sizes 19 down to 9 are tried until the text fits; if none does, 9 stays set.
    for (; pixels > 8; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).horizontalAdvance(text) <= width) break;
    }
    return font;
}

}  // namespace

TPwdDlg::TPwdDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("PwdDlg");
    setWindowTitle(QString::fromUtf8("Passwort für Dekompression"));
    setFont(QFont("Tahoma", 8));
    buildMenu();
    // The menu has to be built by now: its height shifts everything below it and is added to the
    // window height.
    const int top = MainMenu1->sizeHint().height();
    setFixedSize(kClientWidth, top + kClientHeight);

    auto* panel = new QFrame(this);
    panel->setObjectName("Panel1");
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    panel->setGeometry(0, top, kClientWidth, kClientHeight - kStatusHeight);

    auto* status = new QStatusBar(this);
    status->setObjectName("StatusBar1");
    status->setSizeGripEnabled(false);
    status->setGeometry(0, top + kClientHeight - kStatusHeight, kClientWidth, kStatusHeight);

    auto* label = new QLabel("Bitte Passwort eingeben", panel);
    label->setObjectName("Label1");
    label->setGeometry(24, 8, 233, 23);
    label->setFont(fitting_font(QFont("Tahoma"), 19, true, label->text(), label->width()));

    // The order of the captions matters: a button's position is the index that codeIndex returns,
    // that the settings file stores and that composeRequest tests (1 Ebcdic, 2 Hex).
    buildRadioGroup(panel, "RgCode", "Codierung", {"Ascii", "Ebcdic", "Hex"}, {24, 37, 97, 81}, codeButtons);
    buildRadioGroup(panel, "RgKind", "Schreibweise", {"Nur gross", "Nur klein", "Gemischt"},
                    {164, 37, 97, 81}, kindButtons);
    for (auto* button : kindButtons) connect(button, &QRadioButton::clicked, this, &TPwdDlg::RgKindClick);
    setCodeIndex(0);
    // Checked directly, not through setKindIndex, whose call to RgKindClick would use EdPassword
    // before it is created below.
    kindButtons[2]->setChecked(true);

    EdPassword = new QLineEdit(panel);
    EdPassword->setObjectName("EdPassword");
    EdPassword->setGeometry(24, 124, 237, 21);
    EdPassword->setEchoMode(QLineEdit::Password);
    EdPassword->setStyleSheet("QLineEdit { lineedit-password-character: 42; }");
    EdPassword->setValidator(new LetterCaseValidator(letterCase, EdPassword));

    buildButton(panel, "BitBtn1", "&Abbrechen", "Ohne Passwort arbeiten",
                                     QStyle::SP_DialogCancelButton, 24, mrAbort);
    buildButton(panel, "BitBtn3", "&Wiederholen", "Letztes Passwort wieder verwenden",
                                     QStyle::SP_BrowserReload, 105, mrRetry);
    QPushButton* ok = buildButton(panel, "BitBtn2", "OK", QString::fromUtf8("Passwort übernehmen"),
                                  QStyle::SP_DialogOkButton, 186, mrOk);
    ok->setDefault(true);
    EdPassword->setFocus();
}

TPwdDlg::~TPwdDlg()
{
    // Must happen in this body: the edit is a child widget and is deleted later, by the base class
    // destructor.
    wipePassword();
}

void TPwdDlg::buildMenu()
{
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName("MainMenu1");
    QMenu* file = MainMenu1->addMenu("&Datei");
    QAction* close = file->addAction("&Abbrechen");
    close->setObjectName("Close1");
    QMenu* options = MainMenu1->addMenu("&Einstellungen");
    Blindeingeben1 = options->addAction("&Blind eingeben");
    Blindeingeben1->setObjectName("Blindeingeben1");
    Blindeingeben1->setCheckable(true);
    Blindeingeben1->setChecked(true);
    connect(Blindeingeben1, &QAction::triggered, this, &TPwdDlg::Blindeingeben1Click);
    MainMenu1->setGeometry(0, 0, kClientWidth, MainMenu1->sizeHint().height());
}

QGroupBox* TPwdDlg::buildRadioGroup(QWidget* parent, const char* name, const QString& caption,
                                    const QStringList& items, QRect place,
                                    QList<QRadioButton*>& buttons)
{
    auto* group = new QGroupBox(caption, parent);
    group->setObjectName(name);
    group->setGeometry(place);
    auto* exclusive = new QButtonGroup(group);
    // With a height of 81 and three items the step is (81 - 24) / 3 = 19, which puts the buttons
    // at 18, 37 and 56. The lower bound of 1 avoids dividing by zero for an empty list.
    const int step = (place.height() - 24) / std::max<int>(1, static_cast<int>(items.size()));
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], group);
        button->setObjectName(QString("%1_%2").arg(name).arg(i));
        button->setGeometry(8, 18 + i * step, place.width() - 12, step);
        exclusive->addButton(button, i);
        buttons.append(button);
    }
    return group;
}

QPushButton* TPwdDlg::buildButton(QWidget* parent, const char* name, const QString& caption, const QString& hint,
                                  int standardIcon, int x, int result)
{
    auto* button = new QPushButton(style()->standardIcon(QStyle::StandardPixmap(standardIcon)), caption, parent);
    button->setObjectName(name);
    button->setToolTip(hint);
    // Glyph and caption in a 75-pixel button: a small glyph, none when the
    // caption alone needs the room.
    button->setIconSize(QSize(12, 12));
    const int captionWidth = button->fontMetrics().horizontalAdvance(QString(caption).remove('&'));
    // A caption wider than 47 pixels loses its icon; the "&" was left out of the measurement
    // because it only marks the shortcut key.
    if (captionWidth + 12 + 16 > 75) button->setIcon(QIcon());
    // Otherwise a focused button would become the default and take the Enter key from OK.
    button->setAutoDefault(false);
    button->setGeometry(x, 151, 75, 25);
    connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    return button;
}

static int checked_index(const QList<QRadioButton*>& buttons)
{
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons[i]->isChecked()) return i;
    return -1;
}

int TPwdDlg::codeIndex() const { return checked_index(codeButtons); }
int TPwdDlg::kindIndex() const { return checked_index(kindButtons); }

void TPwdDlg::setCodeIndex(int index)
{
    // An index out of range, such as -1 for nothing checked, leaves the current choice alone.
    if (index >= 0 && index < codeButtons.size()) codeButtons[index]->setChecked(true);
}

void TPwdDlg::setKindIndex(int index)
{
    if (index >= 0 && index < kindButtons.size()) kindButtons[index]->setChecked(true);
    // setChecked does not emit clicked, so the rule has to be applied here by hand.
    RgKindClick();
}

QString TPwdDlg::password() const { return EdPassword->text(); }

void TPwdDlg::wipePassword()
{
    QString text = EdPassword->text();
    // The edit must let go of the text before the wipe: while the buffer is shared, data() would
    // detach and only a fresh copy would be overwritten.
    EdPassword->setText(QString(text.size(), QChar('\0')));
    EdPassword->setText(QString());
    secure_wipe(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
}

void TPwdDlg::RgKindClick()
{
    const int rule = kindIndex();
    if (rule < 0 || rule > 2) return;
    letterCase = rule;
    const QString text = EdPassword->text();
    const QString changed = apply_letter_case(text, rule);
    // The converted text replaces what was typed, so going from upper case back to mixed does not
    // restore it. Unchanged text is not set again, since setText moves the cursor to the end.
    if (changed != text) EdPassword->setText(changed);
}

void TPwdDlg::Blindeingeben1Click()
{
    EdPassword->setEchoMode(Blindeingeben1->isChecked() ? QLineEdit::Password : QLineEdit::Normal);
}

void TPwdDlg::placeOverParent()
{
    if (QWidget* owner = parentWidget()) {
        const QPoint centre = owner->geometry().center();
        move(centre.x() - width() / 2, centre.y() - height() / 2);
    }
}
