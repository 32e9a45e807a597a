/*
 * Builds the main window in code, with widgets at fixed positions, and answers its menu, file
 * choosers, drag and drop, resizing and closing. The menu's checked entries and the edit fields
 * hold the choices themselves; ShowParmsExecute only copies the record form and translation into
 * two labels. Engine and log loader report back through signals connected in the constructor. The
 * flag running, shared by the handlers, blocks closing and dropping while a run is going.
 */
#include "form3.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QIntValidator>
#include <QMimeData>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>

#include "engine_runner.h"
#include "frontend_ui.h"
#include "log_loader.h"
#include "logo.h"
#include "pwd_dlg.h"

namespace {

constexpr int kLogItemHeight = 14;
constexpr int kMaxRecordSize = 32767;
// The file rows end at 169 (target file button: top 144, height 25), so this leaves a gap of 8.
constexpr int kRunRowTop = 177;

// Every line of the log list has the same height.
class FixedHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(kLogItemHeight);
        return size;
    }
};

}  // namespace

TForm3::TForm3(FrontendEnvironment environment, QWidget* parent)
    : QMainWindow(parent), env(std::move(environment))
{
    // Later code uses env.ui without a check, so an environment that brings none gets the real
    // dialogs.
    if (!env.ui) env.ui = std::make_shared<FrontendUi>();
    setObjectName("Form3");
    setWindowTitle(QString::fromUtf8("ZOLT® Dekompression Version 4"));
    setFont(QFont("Tahoma", 8));
    // The menu comes first, although its handler for fix1 uses EdRecsize, which buildPanel()
    // creates: nothing toggles fix1 in between.
    buildMenu();
    buildPanel();
    PwdDlg = new TPwdDlg(this);
    PwdDlg->hide();
    runner = new EngineRunner(env.engine, this);
    connect(runner, &EngineRunner::progressed, this, &TForm3::showProgress);
    connect(runner, &QThread::finished, this, &TForm3::engineFinished);
    // Takes the list box, so it can only be created after buildPanel().
    logLoader = new LogLoader(ListBox1, this);
    connect(logLoader, &LogLoader::finished, this, &TForm3::logLoaded);
    setAcceptDrops(true);
    resize(kClientWidth, menuBar()->sizeHint().height() + kClientHeight);
    FormCreate();
}

TForm3::~TForm3()
{
    // A run still going writes to the log stream: wait for its end before
    // the stream is closed.
    runner->wait();
    if (running) QApplication::restoreOverrideCursor();
    if (runLog) {
        // The engine has to let go of the stream before it is closed, or it would keep a pointer
        // to a closed file.
        env.engine.setLogStream(nullptr);
        std::fclose(runLog);
        runLog = nullptr;
    }
    FormDestroy();
    wipeSecrets();
}

int TForm3::clientHeight() const
{
    // Subtracts the same menu bar height that the constructor and Protokoll1Click add when
    // resizing, so the result does not depend on the style's menu height.
    return height() - menuBar()->sizeHint().height();
}

// ---------------------------------------------------------------- window

QAction* TForm3::addRadioEntry(QMenu* menu, QActionGroup* group, const char* name, const QString& caption)
{
    QAction* entry = menu->addAction(caption);
    entry->setObjectName(name);
    entry->setCheckable(true);
    // The group is exclusive by default: checking one entry unchecks the others, so the handlers
    // can test them one by one.
    group->addAction(entry);
    return entry;
}

void TForm3::buildMenu()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu1");

    auto* actions = new QObject(this);
    actions->setObjectName("ActionList1");
    auto* beenden1 = new QAction("&Beenden", actions);
    beenden1->setObjectName("Beenden1");
    connect(beenden1, &QAction::triggered, this, &TForm3::Beenden1Execute);
    auto* showParms = new QAction(actions);
    showParms->setObjectName("ShowParms");
    connect(showParms, &QAction::triggered, this, &TForm3::ShowParmsExecute);

    QMenu* file = bar->addMenu("&Datei");
    QAction* beenden2 = file->addAction(beenden1->text());
    beenden2->setObjectName("Beenden2");
    // Leaving by the menu runs through beenden1 to Beenden1Execute and close(), so closeEvent can
    // still refuse it during a run.
    connect(beenden2, &QAction::triggered, beenden1, &QAction::trigger);

    QMenu* options = bar->addMenu("&Einstellungen");
    settingsMenu = options;
    QMenu* recform = options->addMenu("&Outrecform");
    recform->setObjectName("Outrecform1");
    auto* recformGroup = new QActionGroup(recform);
    text1 = addRadioEntry(recform, recformGroup, "text1", "&text");
    fix1 = addRadioEntry(recform, recformGroup, "fix1", "&fix");
    var1 = addRadioEntry(recform, recformGroup, "var1", "&var");
    undef1 = addRadioEntry(recform, recformGroup, "undef1", "&undef");
    text1->setChecked(true);
    // Uses toggled rather than triggered, because the field must also follow when fix1 loses its
    // check to another entry or is set by the program.
    connect(fix1, &QAction::toggled, this, [this](bool on) { EdRecsize->setEnabled(on && !running); });
    // triggered comes after the check mark has moved, so ShowParmsExecute reads the new choice. It
    // is not sent for setChecked().
    for (QAction* entry : recformGroup->actions())
        connect(entry, &QAction::triggered, this, &TForm3::ShowParmsExecute);
    connect(recform, &QMenu::aboutToShow, this, &TForm3::ShowParmsExecute);

    QMenu* translate = options->addMenu("&Translate");
    translate->setObjectName("ranslate1");
    connect(translate, &QMenu::aboutToShow, this, &TForm3::ShowParmsExecute);
    auto* translateGroup = new QActionGroup(translate);
    None1 = addRadioEntry(translate, translateGroup, "None1", "&None");
    ea1 = addRadioEntry(translate, translateGroup, "ea1", "&e/a");
    ea1->setChecked(true);
    connect(None1, &QAction::triggered, this, &TForm3::ShowParmsExecute);
    connect(ea1, &QAction::triggered, showParms, &QAction::trigger);

    QMenu* codeTable = options->addMenu("CodeTable");
    codeTable->setObjectName("CodeTable1");
    auto* codeTableGroup = new QActionGroup(codeTable);
    ISOCP273 = addRadioEntry(codeTable, codeTableGroup, "ISOCP273", "&ISO 8859_1 CP 273");
    ISOCP37 = addRadioEntry(codeTable, codeTableGroup, "ISOCP37", "ISO 8859_1 &CP 37");
    DIN1 = addRadioEntry(codeTable, codeTableGroup, "DIN1", "&DIN (ZOLT WINDWS Standard)");
    ISOCP273->setChecked(true);

    Protokoll1 = options->addAction("&Protokoll");
    Protokoll1->setObjectName("Protokoll1");
    Protokoll1->setCheckable(true);
    // Matches the window's first size, which includes the room for the log list.
    Protokoll1->setChecked(true);
    connect(Protokoll1, &QAction::triggered, this, &TForm3::Protokoll1Click);
}

QLineEdit* TForm3::buildLabeledEdit(const char* name, const QString& label, int top)
{
    auto* edit = new QLineEdit(Panel1);
    edit->setObjectName(name);
    edit->setAcceptDrops(false);  // a file dropped anywhere goes to the window
    edit->setGeometry(16, top, 361, 21);
    auto* caption = new QLabel(label, Panel1);
    caption->setObjectName(QString(name) + "Label");
    // A caption of height 13 placed 16 above its field leaves a gap of 3. With rows 40 apart, the
    // field at 24 ends at 45 and the next caption begins at 48.
    caption->setGeometry(16, top - 16, 361, 13);
    caption->setBuddy(edit);
    return edit;
}

QToolButton* TForm3::buildSpeedButton(const char* name, int top, int height)
{
    auto* button = new QToolButton(Panel1);
    button->setObjectName(name);
    // Fields end at 377 and the right-hand column begins at 429; the button takes 392 to 415
    // between them.
    button->setGeometry(392, top, 23, height);
    button->setText("...");
    return button;
}

void TForm3::buildPanel()
{
    auto* panel = new QFrame(this);
    panel->setObjectName("Panel1");
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    Panel1 = panel;
    setCentralWidget(panel);

    LblSourceDir = buildLabeledEdit("LblSourceDir", "Quellverzeichnis", 24);
    LblTargetDir = buildLabeledEdit("LblTargetDir", "Zielverzeichnis", 64);
    LblZoltfile = buildLabeledEdit("LblZoltfile", "ZOLTFILE", 104);
    LblZoltfile->setText("ZOLTFILE");
    LblTargetFile = buildLabeledEdit("LblTargetFile", "Zieldatei", 144);

    QToolButton* sourceDir = buildSpeedButton("BtnSelectSourceDir", 24, 22);
    QToolButton* targetDir = buildSpeedButton("BtnSelectTargetDir", 64, 22);
    QToolButton* zoltfile = buildSpeedButton("BtnSelectZoltfile", 104, 22);
    QToolButton* targetFile = buildSpeedButton("BtnSelectTargetFile", 144, 25);
    sourceDir->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    targetDir->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    zoltfile->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    targetFile->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    connect(sourceDir, &QToolButton::clicked, this, &TForm3::BtnSelectSourceDirClick);
    connect(targetDir, &QToolButton::clicked, this, &TForm3::BtnSelectTargetDirClick);
    connect(zoltfile, &QToolButton::clicked, this, &TForm3::BtnSelectZoltfileClick);
    connect(targetFile, &QToolButton::clicked, this, &TForm3::BtnSelectTargetFileClick);
    speedButtons = {sourceDir, targetDir, zoltfile, targetFile};

    auto* image = new QLabel(Panel1);
    image->setObjectName("Image1");
    image->setGeometry(429, 14, 110, 68);
    image->setScaledContents(true);
    // Drawn at twice the label's 110 by 68 and scaled down by the label.
    image->setPixmap(draw_zolt_logo(220, 136));

    auto* settings = new QGroupBox("Einstellungen", Panel1);
    settings->setObjectName("GroupBox1");
    settings->setGeometry(429, 88, 110, 50);
    LblRecform = new QLabel(settings);
    LblRecform->setObjectName("LblRecform");
    LblRecform->setGeometry(16, 16, 90, 14);
    LblTranslate = new QLabel(settings);
    LblTranslate->setObjectName("LblTranslate");
    LblTranslate->setGeometry(16, 30, 90, 14);

    Button1 = new QPushButton("Start", Panel1);
    Button1->setObjectName("Button1");
    Button1->setGeometry(429, 144, 110, 25);
    connect(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);

    buildRunRow();

    ListBox1 = new QListWidget(Panel1);
    ListBox1->setObjectName("ListBox1");
    QFont courier("Courier New", 8);
    courier.setStyleHint(QFont::TypeWriter);
    ListBox1->setFont(courier);
    // The view does not take ownership of a delegate, so the list is made its parent and deletes
    // it.
    ListBox1->setItemDelegate(new FixedHeightDelegate(ListBox1));
    // Lets the view measure one line for all, which holds because the delegate gives every line
    // the same height.
    ListBox1->setUniformItemSizes(true);
    ListBox1->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

    QStatusBar* status = statusBar();
    status->setObjectName("StatusBar1");
    status->setSizeGripEnabled(false);
    status->setFixedHeight(kStatusHeight);
}

// Below the file fields: the record size for the record form "fix" and the
// progress of a run.
void TForm3::buildRunRow()
{
    auto* caption = new QLabel(QString::fromUtf8("Satzlänge"), Panel1);
    caption->setObjectName("EdRecsizeLabel");
    caption->setGeometry(16, kRunRowTop + 4, 56, 13);
    EdRecsize = new QLineEdit(Panel1);
    EdRecsize->setObjectName("EdRecsize");
    EdRecsize->setGeometry(76, kRunRowTop, 60, 21);
    // The validator limits typing only: the field may still be left empty, and text set by the
    // program is not checked.
    EdRecsize->setValidator(new QIntValidator(1, kMaxRecordSize, EdRecsize));
    EdRecsize->setAcceptDrops(false);
    EdRecsize->setToolTip(QString::fromUtf8("Satzlänge der Zieldatei für das Satzformat fix"));
    // Fits the initial choice "text"; from then on the toggled handler of fix1 switches the field.
    EdRecsize->setEnabled(false);
    caption->setBuddy(EdRecsize);

    ProgressBar1 = new QProgressBar(Panel1);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setGeometry(152, kRunRowTop, 387, 21);
    // A fixed scale, since the bar takes int values while the progress signal carries 64-bit byte
    // counts.
    ProgressBar1->setRange(0, 1000);
    ProgressBar1->setValue(0);
    ProgressBar1->setFormat(QString());
}

QList<QWidget*> TForm3::settingsWidgets() const
{
    // EdRecsize is not in the list because its state depends on fix1 as well as on running.
    QList<QWidget*> widgets{LblSourceDir, LblTargetDir, LblZoltfile, LblTargetFile, Button1};
    widgets += speedButtons;
    return widgets;
}

// Puts the list directly above the status bar. At client height 473 the panel has 454, so the list
// starts at 203 and is 250 high, just below the run row, which ends at 198. Without the log its
// height is 0 and it is hidden.
void TForm3::placeLogList()
{
    const int height = Protokoll1->isChecked() ? kLogHeight : 0;
    const int panelHeight = clientHeight() - kStatusHeight;
    ListBox1->setGeometry(1, panelHeight - 1 - height, width() - 2, height);
    ListBox1->setVisible(height > 0);
}

void TForm3::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    placeLogList();
}

// The status bar holds one simple text; menu entries passing over it must
// not wipe the outcome of a run.
bool TForm3::event(QEvent* event)
{
    if (event->type() == QEvent::StatusTip) return true;
    return QMainWindow::event(event);
}

// The engine cannot be stopped inside a run, and a half-written target file
// helps nobody: the window stays open until the run has ended.
void TForm3::closeEvent(QCloseEvent* event)
{
    if (!running) {
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    env.ui->showMessage(this, QString::fromUtf8("ZOLT läuft noch: das Fenster lässt sich nach dem Ende des Laufs schließen."));
}

// One local file dropped on the window becomes the archive.
QString TForm3::droppedArchive(const QMimeData* data)
{
    // Several files at once are refused, not reduced to the first; an empty result means there is
    // nothing usable.
    if (!data || !data->hasUrls() || data->urls().size() != 1) return QString();
    const QUrl url = data->urls().front();
    if (!url.isLocalFile()) return QString();
    const QString name = url.toLocalFile();
    // Directories and names that do not exist are turned down here.
    return QFileInfo(name).isFile() ? name : QString();
}

void TForm3::dragEnterEvent(QDragEnterEvent* event)
{
    if (!running && !droppedArchive(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TForm3::dropEvent(QDropEvent* event)
{
    const QString name = droppedArchive(event->mimeData());
    // Checked again, because a run may have started or the file may have gone since the drag
    // entered the window.
    if (running || name.isEmpty()) return;
    LblZoltfile->setText(name);
    event->acceptProposedAction();
}

void TForm3::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Check marks set with setChecked() send no triggered signal, so the labels are brought up to
    // date whenever the window is shown.
    ShowParmsExecute();  // FormShow
}

// ---------------------------------------------------------------- handlers

void TForm3::ShowParmsExecute()
{
    QString recform;
    if (text1->isChecked()) recform = "text";
    else if (fix1->isChecked()) recform = "fix";
    else if (var1->isChecked()) recform = "var";
    else if (undef1->isChecked()) recform = "undef";
    LblRecform->setText(recform);
    LblTranslate->setText(None1->isChecked() ? QString() : QString("e/a"));
}

void TForm3::Protokoll1Click()
{
    // Has to be read before placeLogList() changes the list's visibility.
    const bool wasHidden = ListBox1->isHidden();
    const int windowHeight = Protokoll1->isChecked() ? kHeightWithLog : kHeightWithoutLog;
    // Gives a client height of 507 - 34 = 473 with the log and 257 - 34 = 223 without; the
    // difference of 250 is the list's height.
    resize(width(), menuBar()->sizeHint().height() + windowHeight - kFrameHeight);
    // Called directly because resize() brings no immediate resize event when the size stays the
    // same or the window is hidden.
    placeLogList();
    // A hidden list cannot scroll: the newest lines are brought into view
    // once it shows.
    if (wasHidden && ListBox1->isVisible()) scrollLogToTail();
}

void TForm3::Beenden1Execute()
{
    close();
}

void TForm3::BtnSelectSourceDirClick()
{
    const QString chosen = env.ui->pickDirectory(this, QString());
    // An empty result means that nothing was chosen, and the old directory stays.
    if (!chosen.isEmpty()) LblSourceDir->setText(chosen);
}

void TForm3::BtnSelectTargetDirClick()
{
    const QString chosen = env.ui->pickDirectory(this, QString());
    if (!chosen.isEmpty()) LblTargetDir->setText(chosen);
}

void TForm3::BtnSelectZoltfileClick()
{
    const QString chosen =
        env.ui->pickOpenFile(this, QString::fromUtf8("ZOLTFILE auswählen"), LblSourceDir->text());
    if (chosen.isEmpty()) {
        env.ui->beep();
        return;
    }
    LblZoltfile->setText(chosen);
}

void TForm3::BtnSelectTargetFileClick()
{
    const QString chosen =
        env.ui->pickSaveFile(this, QString::fromUtf8("Zeildatei auswählen"), LblTargetDir->text());
    if (chosen.isEmpty()) return;
    LblTargetFile->setText(chosen);
    // The target directory follows the chosen file: picking /data/out/list.txt puts the full name
    // in the file field and /data/out here, replacing what was entered before.
    LblTargetDir->setText(QFileInfo(chosen).absolutePath());
}
