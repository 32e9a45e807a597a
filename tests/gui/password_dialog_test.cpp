// The password dialog on its own: layout, letter case and blind entry.
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>

#include "gui_harness.h"

// Shows the password dialog without a main window and works it through its named widgets, key
// presses and radio buttons. Each test gets a fresh dialog from the fixture, shown before the test
// body runs so that clicks and keys reach it. The checks cover the layout, the modal results, the
// conversion of typed and existing text to the chosen letter case, masking and wiping.
class PwdDlgTest : public ::testing::Test {
protected:
    TPwdDlg dialog;
    // Initialised from dialog, so it has to stay declared after it: members are initialised in the
    // order of their declaration.
    QLineEdit* edit = password_edit(dialog);
    void SetUp() override { dialog.show(); }
};

TEST_F(PwdDlgTest, FormHoldsItsComponents)
{
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Passwort für Dekompression"));
    EXPECT_EQ(dialog.codeIndex(), 0);
    EXPECT_EQ(dialog.kindIndex(), 2);
    EXPECT_EQ(dialog.findChild<QLabel*>("Label1")->text(), "Bitte Passwort eingeben");
    EXPECT_EQ(dialog.findChild<QGroupBox*>("RgCode")->title(), "Codierung");
    EXPECT_EQ(dialog.findChild<QGroupBox*>("RgKind")->title(), "Schreibweise");
    struct Button { const char* name; int x; const char* hint; };
    const Button buttons[] = {{"BitBtn1", 24, "Ohne Passwort arbeiten"},
                              {"BitBtn3", 105, "Letztes Passwort wieder verwenden"},
                              {"BitBtn2", 186, "Passwort übernehmen"}};
    for (const Button& b : buttons) {
        auto* button = dialog.findChild<QPushButton*>(b.name);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->geometry(), QRect(b.x, 151, 75, 25)) << b.name;
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(b.hint));
    }
    EXPECT_EQ(edit->geometry(), QRect(24, 124, 237, 21));
    EXPECT_EQ(dialog.width(), TPwdDlg::kClientWidth);
    // The menu bar sits inside the dialog and adds to its height, so it is counted on top of the
    // client height.
    EXPECT_EQ(dialog.height(), dialog.findChild<QMenuBar*>("MainMenu1")->height() + TPwdDlg::kClientHeight);
    EXPECT_TRUE(dialog.findChild<QAction*>("Blindeingeben1")->isChecked());
}

TEST_F(PwdDlgTest, ButtonsEndWithTheirModalResults)
{
    EXPECT_EQ(press(dialog, "BitBtn1"), mrAbort);
    // The click before has ended the dialog, so it is shown again for the next button.
    dialog.show();
    EXPECT_EQ(press(dialog, "BitBtn3"), mrRetry);
    dialog.show();
    EXPECT_EQ(press(dialog, "BitBtn2"), mrOk);
}

TEST_F(PwdDlgTest, LetterCaseRuleAppliesToTypedText)
{
    struct Case { int kind; const char* typed; const char* kept; };
    // Kind 0 gives capitals, 1 small letters, 2 leaves the text alone. The ß stays as it is under
    // kind 0, where a plain toUpper() would turn it into SS and lengthen the password.
    const Case cases[] = {{1, "AbC1xY", "abc1xy"}, {0, "AbC1xY", "ABC1XY"}, {2, "AbC1xY", "AbC1xY"},
                          {0, "straße", "STRAßE"}, {1, "ÄÖÜ", "äöü"}};
    for (const Case& c : cases) {
        edit->clear();
        select_radio(dialog, "RgKind", c.kind);
        type_text(edit, QString::fromUtf8(c.typed));
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.kept)) << c.kind;
    }
    // Typing in the middle keeps the cursor where the character went in.
    edit->clear();
    select_radio(dialog, "RgKind", 0);
    QTest::keyClicks(edit, "ac");
    QTest::keyClick(edit, Qt::Key_Left);
    QTest::keyClicks(edit, "b");
    EXPECT_EQ(edit->text(), "ABC");
    // After "AC" and one step left the cursor is at 1, and the inserted letter moves it to 2;
    // replacing the text without restoring the cursor would leave it at the end, at 3.
    EXPECT_EQ(edit->cursorPosition(), 2);
}

TEST_F(PwdDlgTest, SelectingALetterCaseConvertsTheTextAlreadyThere)
{
    QTest::keyClicks(edit, "MiXeD");
    // The conversion replaces the text itself, so the typed mixture is gone and a later choice
    // starts from "mixed".
    dialog.setKindIndex(1);  // as the "Start" handler presets it
    EXPECT_EQ(edit->text(), "mixed");
    select_radio(dialog, "RgKind", 0);
    EXPECT_EQ(edit->text(), "MIXED");
}

TEST_F(PwdDlgTest, BlindEntryOffShowsTheCharacters)
{
    QTest::keyClicks(edit, "abc");
    EXPECT_EQ(edit->displayText(), "***");
    QAction* blind = dialog.findChild<QAction*>("Blindeingeben1");
    blind->trigger();
    EXPECT_FALSE(blind->isChecked());
    EXPECT_EQ(edit->displayText(), "abc");
    blind->trigger();
    EXPECT_EQ(edit->displayText(), "***");
}

TEST_F(PwdDlgTest, WipeClearsThePassword)
{
    QTest::keyClicks(edit, "secret");
    dialog.wipePassword();
    EXPECT_EQ(dialog.password(), "");
}
