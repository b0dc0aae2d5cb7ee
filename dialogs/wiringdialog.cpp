#include "wiringdialog.h"

#include "formmetrics.h"
#include "picturebutton.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace {

const QColor PaleCyan(192, 255, 255);
const QColor PaleRed(255, 192, 192);

constexpr int ReturnSize = 972; // twips, square

} // namespace

WiringDialog::WiringDialog(const Form &form)
{
    using FormMetrics::designFont;
    using FormMetrics::px;
    using FormMetrics::rect;

    setWindowTitle(QString::fromLatin1(form.caption));
    // A fixed dialog border: a title and a close box, nothing to resize or minimise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(px(form.width), px(form.height));
    setModal(true);

    QPalette background = palette();
    background.setColor(QPalette::Window, PaleCyan);
    setPalette(background);
    setAutoFillBackground(true);

    auto *image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    const QPixmap picture(QString::fromLatin1(form.picture));
    image->setPixmap(picture);
    image->setGeometry(QRect(QPoint(px(form.pictureLeft), px(form.pictureTop)),
                             picture.deviceIndependentSize().toSize()));

    // The texts lie over the picture's transparent margin; drawn later, they stay on top.
    for (const Text &t : form.texts) {
        auto *label = new QLabel(QString::fromLatin1(t.text), this);
        label->setObjectName(QString::fromLatin1(t.name));
        label->setGeometry(rect(t.left, t.top, t.width, t.height));
        label->setFont(designFont(QStringLiteral("Arial"), t.points, true));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(true);
    }

    auto *command1 = new PictureButton(this);
    command1->setObjectName(QStringLiteral("Command1"));
    command1->setBevel(PictureButton::Bevel::Dialog);
    command1->setText(QStringLiteral("Return"));
    command1->setPicture(QPixmap(QString::fromLatin1(ReturnPicture)));
    command1->setFaceColor(PaleRed);
    command1->setFont(designFont(QStringLiteral("Arial"), 10.8, true));
    command1->setGeometry(rect(form.returnLeft, form.returnTop, ReturnSize, ReturnSize));
    command1->setFocus();
    connect(command1, &QAbstractButton::clicked, this, &WiringDialog::Command1_Click);

    centreOnScreen();
}

void WiringDialog::Command1_Click()
{
    close();
}

void WiringDialog::keyPressEvent(QKeyEvent *event)
{
    // Return is not the cancel button: Escape does nothing here.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void WiringDialog::centreOnScreen()
{
    // Shown without an owner, the dialog belongs on the screen the user is working on; the
    // frame is not known before the first showing, and the main window's is a good guess.
    QWidget *reference = QApplication::activeWindow();
    if (!reference) {
        const QWidgetList windows = QApplication::topLevelWidgets();
        const auto visible = std::find_if(windows.cbegin(), windows.cend(), [this](QWidget *w) {
            return w != this && w->isVisible() && w->windowHandle();
        });
        reference = visible != windows.cend() ? *visible : nullptr;
    }
    QScreen *screen = reference ? reference->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QMargins frame = reference && reference->windowHandle()
                               ? reference->windowHandle()->frameMargins()
                               : QMargins();

    const QSize outer = size().grownBy(frame);
    const QRect area = screen->availableGeometry();
    setScreen(screen);
    move(area.x() + (area.width() - outer.width()) / 2,
         area.y() + (area.height() - outer.height()) / 2);
}
