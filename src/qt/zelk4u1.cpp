#include "zelk4u1.h"
#include "ui_zelk4u1.h"

#include "texts.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <memory>
#include <string_view>
#include <utility>

QPointer<Tzelk4f1> zelk4f1;

namespace {

QString qs(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<int>(text.size()));
}

// Where the window's frame is placed before it is moved away by FormCreate.
constexpr QPoint designedFramePlace(31, 94);

// How long a window that is on the screen waits for its activation.
constexpr std::chrono::milliseconds activationGrace(200);

QFont reportFont()
{
    QFont font(QStringLiteral("Courier New"));
    font.setPixelSize(13);
    font.setFixedPitch(true);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
// Qt before 6.8 has no way to ask a screen reader to speak a text. Orca 43
// speaks a notification as it is shown (as it does a desktop's notices):
// the form has one, never on the screen, named by the text to speak.
const QString spokenNoticeName = QStringLiteral("spokenNotice");
#endif

// Qt presents a plain widget as a pane inside a window; this form is the window.
QAccessibleInterface *accessibleForm(const QString &className, QObject *object)
{
    if (!object->isWidgetType())
        return nullptr;
    if (className == QLatin1String(Tzelk4f1::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    if (object->objectName() == spokenNoticeName)
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Notification);
#endif
    return nullptr;
}

// Qt tells a screen reader of a change to the log's text as its document
// holds the text, with the paragraph separator U+2029 for each line break,
// which Orca speaks as that character when Return is typed into the log.
// The log's text itself reads "\n" there; its changes go on with "\n" too.
QAccessible::UpdateHandler handedOnTo = nullptr;

QString withLineBreaks(QString text)
{
    return text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

std::unique_ptr<QAccessibleEvent> withLineBreaks(QAccessibleEvent *event)
{
    QAccessibleInterface *changed = event->accessibleInterface();
    if (!changed)
        return nullptr;
    if (event->type() == QAccessible::TextInserted) {
        const auto *insert = static_cast<QAccessibleTextInsertEvent *>(event);
        if (insert->textInserted().contains(QChar::ParagraphSeparator))
            return std::make_unique<QAccessibleTextInsertEvent>(changed, insert->changePosition(),
                                                                withLineBreaks(insert->textInserted()));
    } else if (event->type() == QAccessible::TextUpdated) {
        const auto *update = static_cast<QAccessibleTextUpdateEvent *>(event);
        if (update->textInserted().contains(QChar::ParagraphSeparator))
            return std::make_unique<QAccessibleTextUpdateEvent>(changed, update->changePosition(),
                                                                update->textRemoved(),
                                                                withLineBreaks(update->textInserted()));
    }
    return nullptr;
}

void handOnWithLineBreaks(QAccessibleEvent *event)
{
    const std::unique_ptr<QAccessibleEvent> mended = withLineBreaks(event);
    QAccessibleEvent *handedOn = mended ? mended.get() : event;
    if (handedOnTo) {
        handedOnTo(handedOn);
        return;
    }
    // Qt hands an event to the desktop's screen reader only while no
    // handler is installed.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(handedOn);
    QAccessible::installUpdateHandler(handOnWithLineBreaks);
}

// The pictures are loaded at once: Qt 6.8's icon of files loaded when first
// asked for gives its 32-pixel picture for every size at a scale of 2, so a
// high-DPI desktop would get no sharper one.
QIcon programIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap(QStringLiteral(":/icons/zelk4-%1.png").arg(size)));
    return icon;
}

} // namespace

Tzelk4f1::Tzelk4f1(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::Tzelk4f1>())
{
    QAccessible::installFactory(accessibleForm);
    // Once a run, before the first window tells a screen reader anything.
    static const QAccessible::UpdateHandler handlerBefore = QAccessible::installUpdateHandler(handOnWithLineBreaks);
    handedOnTo = handlerBefore;
    ui->setupUi(this);
    move(designedFramePlace);

    // The controls' texts are the program's own, shared with its other front ends.
    const std::pair<QAbstractButton *, std::string_view> buttonTexts[] = {
        {ui->buQuit, texts::form::buQuit},
        {ui->buDoYear, texts::form::buDoYear},
        {ui->buRestartSim, texts::form::buRestartSim},
        {ui->buCopyURL, texts::form::buCopyURL},
    };
    for (const auto &[button, text] : buttonTexts)
        button->setText(qs(text));
    ui->laBM_def->setText(qs(texts::form::laBM_def));
    ui->laLinkToTutTxt->setText(qs(texts::linkToTutorial));
    ui->laClickToCopy->setText(qs(texts::form::laClickToCopy));
    // What a screen reader is told of the controls, the same words as the other front end's.
    const std::pair<QWidget *, const texts::Accessible &> described[] = {
        {ui->buQuit, texts::accessible::buQuit},
        {ui->meReportData, texts::accessible::meReportData},
        {ui->buDoYear, texts::accessible::buDoYear},
        {ui->laMemoColHeadings, texts::accessible::laMemoColHeadings},
        {ui->buRestartSim, texts::accessible::buRestartSim},
        {ui->laClickToCopy, texts::accessible::laClickToCopy},
        {ui->buCopyURL, texts::accessible::buCopyURL},
    };
    for (const auto &[control, accessible] : described) {
        // An empty name leaves Qt's own, the control's text.
        control->setAccessibleName(qs(accessible.name));
        control->setAccessibleDescription(qs(accessible.description));
    }
    setWindowIcon(programIcon());
    const QFont font = reportFont();
    for (QWidget *control : {static_cast<QWidget *>(ui->meReportData),
                             static_cast<QWidget *>(ui->laMemoColHeadings),
                             static_cast<QWidget *>(ui->laBM_def)})
        control->setFont(font);
    fitControlsToTheirTexts();
    ui->laClickToCopy->installEventFilter(this);
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    spokenNotice = new QWidget(this);
    spokenNotice->setObjectName(spokenNoticeName);
    spokenNotice->hide();
#endif

    designedSize = size();
    designedMemoSize = ui->meReportData->size();
    designedQuit = ui->buQuit->pos();
    designedDoYear = ui->buDoYear->pos();
    designedRestartSim = ui->buRestartSim->pos();

    FormCreate();
}

Tzelk4f1::~Tzelk4f1() = default;

// The form was laid out for a smaller desktop font than most desktops use.
void Tzelk4f1::fitControlsToTheirTexts()
{
    for (QLabel *label : {ui->laMemoColHeadings, ui->laBM_def, ui->laLinkToTutTxt, ui->laClickToCopy})
        label->adjustSize();
    // A button too small for its text grows, right and down, to the size the
    // style asks for it.
    for (QPushButton *button : {ui->buQuit, ui->buDoYear, ui->buRestartSim, ui->buCopyURL}) {
        const QSize text = button->fontMetrics().size(Qt::TextSingleLine, button->text());
        const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
        if (button->width() < text.width() + margin || button->height() < text.height() + 2)
            button->resize(button->size().expandedTo(button->sizeHint()));
    }
    // The label left of the copy button may run into it: the button makes room.
    const int clearOfLabel = ui->laClickToCopy->geometry().right() + 1
        + style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, this);
    if (ui->buCopyURL->x() < clearOfLabel)
        ui->buCopyURL->move(clearOfLabel, ui->buCopyURL->y());
}

void Tzelk4f1::AddToTopOfMemo(const QString &sLineToAddL)
{
    QPlainTextEdit *memo = ui->meReportData;
    QTextDocument *document = memo->document();
    QScrollBar *scrollBar = memo->verticalScrollBar();
    const int firstLineInView = scrollBar->value();

    // The program's rows are not the user's edits: keep them out of the undo
    // history, which would otherwise grow with every row. Turning it off also
    // forgets the user's earlier edits, whose places the new line moves.
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document);
    const bool wasEmpty = document->isEmpty();
    // One edit, so that the layout sees one new line; text and line break
    // apart would have it take the top line for the widest, then search the
    // whole log for the widest line once the break made it narrow again.
    cursor.beginEditBlock();
    cursor.insertText(sLineToAddL);
    if (!wasEmpty)
        cursor.insertBlock();
    cursor.endEditBlock();
    document->setUndoRedoEnabled(true);
    memo->setTextCursor(cursor);

    // At the top the new row comes into view; elsewhere the view stays on the
    // lines being read.
    if (firstLineInView > 0)
        scrollBar->setValue(firstLineInView + document->firstBlock().lineCount());
    else
        scrollBar->setValue(0);
}

void Tzelk4f1::InitOnce()
{
    ui->meReportData->clear();
    AddToTopOfMemo(qs(texts::welcome));
    AddToTopOfMemo(qs(texts::version));
    AddToTopOfMemo(qs(texts::blankLine));
    ui->laMemoColHeadings->setText(qs(texts::columnHeadings));
    ui->laMemoColHeadings->adjustSize();
}

void Tzelk4f1::InitToRestartSim()
{
    model.InitToRestartSim();
    ReportBiomasses();
}

void Tzelk4f1::DoYear()
{
    model.DoYear();
    ReportBiomasses();
}

void Tzelk4f1::ReportBiomasses()
{
    AddToTopOfMemo(qs(model.sReportRow()));
}

void Tzelk4f1::FormCreate()
{
    move(x(), y() - 20);
    move(x() - 20, y());
    setWindowTitle(qs(texts::caption));
    // The name the desktop shows for the program: its X11 class and desktop entry.
    QGuiApplication::setApplicationName(qs(texts::applicationTitle));
    QGuiApplication::setDesktopFileName(qs(texts::applicationTitle));
}

void Tzelk4f1::FormActivate()
{
    InitOnce();
    InitToRestartSim();
}

void Tzelk4f1::speakPolitely(const std::string &text)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent announcement(ui->meReportData, qs(text));
    announcement.setPoliteness(QAccessible::AnnouncementPoliteness::Polite);
    QAccessible::updateAccessibility(&announcement);
#else
    // Setting the name tells the screen reader of it first.
    spokenNotice->setAccessibleName(qs(text));
    QAccessibleEvent shown(spokenNotice, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
#endif
}

void Tzelk4f1::buDoYearClick()
{
    DoYear();
    speakPolitely(sSpokenAfterYear(model));
}

void Tzelk4f1::buRestartSimClick()
{
    AddToTopOfMemo(qs(texts::blankLine));
    AddToTopOfMemo(qs(texts::blankLine));
    AddToTopOfMemo(qs(texts::restartNotice));
    AddToTopOfMemo(qs(texts::blankLine));
    InitToRestartSim();
    ReportBiomasses();
    ui->meReportData->verticalScrollBar()->setValue(0);
    speakPolitely(sSpokenAfterRestart(model));
}

void Tzelk4f1::buQuitClick()
{
    close();
}

void Tzelk4f1::buCopyURLClick()
{
    // Setting the text replaces whatever the clipboard held, in every format.
    QGuiApplication::clipboard()->setText(qs(texts::tutorialAddress));
}

void Tzelk4f1::laClickToCopyClick()
{
    buCopyURLClick();
}

void Tzelk4f1::activateFormOnce()
{
    if (formActivated)
        return;
    formActivated = true;
    FormActivate();
}

bool Tzelk4f1::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        activateFormOnce();
    return QWidget::event(event);
}

void Tzelk4f1::showEvent(QShowEvent *event)
{
    // Some desktops show a new window without activating it (and an X server
    // without a window manager never does): the form is then activated once
    // its window is on the screen.
    if (!formActivated && windowHandle())
        windowHandle()->installEventFilter(this);
    QWidget::showEvent(event);
}

bool Tzelk4f1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        windowHandle()->removeEventFilter(this);
        // No event says that a desktop has decided not to activate a window;
        // a window manager that does activates it a few milliseconds after it
        // is first drawn. Its activation keeps its turn.
        QTimer::singleShot(activationGrace, this, &Tzelk4f1::activateFormOnce);
    }
    // A label has no click signal: a left-button release over it is its click.
    if (watched == ui->laClickToCopy && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouseEvent = static_cast<QMouseEvent *>(event);
        if (mouseEvent->button() == Qt::LeftButton
            && ui->laClickToCopy->rect().contains(mouseEvent->pos()))
            laClickToCopyClick();
    }
    return QWidget::eventFilter(watched, event);
}

void Tzelk4f1::resizeEvent(QResizeEvent *event)
{
    // Qt anchors nothing that is placed by hand: keep each anchored control's
    // distances to its window edges as the form has them.
    const QSize grown = event->size() - designedSize;
    ui->meReportData->resize((designedMemoSize + grown).expandedTo(QSize(0, 0)));
    ui->buQuit->move(designedQuit + QPoint(grown.width(), 0));
    ui->buDoYear->move(designedDoYear + QPoint(0, grown.height()));
    ui->buRestartSim->move(designedRestartSim + QPoint(0, grown.height()));
    QWidget::resizeEvent(event);
}
