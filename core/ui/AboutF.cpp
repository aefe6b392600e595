/*
 * Builds a fixed-size modal box from the current product descriptor and supplies the icon it
 * shows. The constructor reads the descriptor once, fills the labels and links, then arranges them
 * in nested layouts and freezes the size. ShowAboutBox creates the form, runs it and drops it.
 * GetProgramIcon also works without the form and paints the mark in code when the application has
 * no window icon.
 */
#include "core/ui/AboutF.h"

#include "core/system/BaseAppConsts.h"
#include "core/system/NamedTexts.h"
#include "core/ui/UrlLinkLabel.h"

#include <QApplication>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The product mark: a dark blue tile with a light table grid and an arrow out of it.
QPixmap DrawProductMark(int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap has undefined contents, so it is cleared first; the corners outside the rounded
    // tile then stay transparent.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Shapes are given as fractions of the side, so one drawing serves every size. At 32 pixels
    // the grid starts at y 6.4 and is 19.2 high.
    const qreal s = size;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1F, 0x3A, 0x68));
    p.drawRoundedRect(QRectF(0, 0, s, s), s * 0.18, s * 0.18);
    p.setBrush(QColor(0xE8, 0xEE, 0xF7));
    const QRectF grid(s * 0.16, s * 0.2, s * 0.46, s * 0.6);
    p.drawRect(grid);
    // The pen takes the tile's colour, so the lines look cut out of the light grid. The lower
    // bound keeps them one pixel wide at size 16, where s / 32 would give 0.5.
    p.setPen(QPen(QColor(0x1F, 0x3A, 0x68), qMax(1.0, s / 32)));
    // Three lines make four equal rows: at 32 pixels they lie at y 11.2, 16 and 20.8.
    for (int i = 1; i < 4; ++i)
        p.drawLine(QPointF(grid.left(), grid.top() + grid.height() * i / 4),
                   QPointF(grid.right(), grid.top() + grid.height() * i / 4));
    p.drawLine(QPointF(grid.center().x(), grid.top()), QPointF(grid.center().x(), grid.bottom()));
    // Drawn last so that the arrow lies over the grid: its shaft starts inside it at 0.5 and
    // passes its right edge at 0.62. At size 16 the width is 2, not 1.6.
    p.setPen(QPen(QColor(0xF2, 0xA9, 0x00), qMax(2.0, s / 10), Qt::SolidLine, Qt::RoundCap,
                  Qt::RoundJoin));
    p.drawLine(QPointF(s * 0.5, s * 0.5), QPointF(s * 0.86, s * 0.5));
    p.drawLine(QPointF(s * 0.74, s * 0.36), QPointF(s * 0.86, s * 0.5));
    p.drawLine(QPointF(s * 0.74, s * 0.64), QPointF(s * 0.86, s * 0.5));
    return pixmap;
}

} // namespace

QIcon GetProgramIcon()
{
    if (!QApplication::windowIcon().isNull())
        return QApplication::windowIcon();
    QIcon icon;
    // Each size is painted on its own rather than scaled from one picture, which keeps the minimum
    // line widths effective. Nothing is cached, so each call without an application icon paints
    // all of them again.
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(DrawProductMark(size));
    return icon;
}

TfmAbout::TfmAbout(QWidget *parent) : TfmBase(parent)
{
    setObjectName(QStringLiteral("fmAbout"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    const TAppConstsClass app = GetAppConsts();
    const QString title = app ? app->GetTitle() : QApplication::applicationDisplayName();
    setWindowTitle(FormatNamedText(QStringLiteral("sAboutFmt"), QStringLiteral("About %s"),
                                   {title}));

    imAppIcon = new QLabel(this);
    imAppIcon->setObjectName(QStringLiteral("imAppIcon"));
    imAppIcon->setFixedSize(32, 32);
    imAppIcon->setPixmap(GetProgramIcon().pixmap(32, 32));

    laAppName = new QLabel(title, this);
    laAppName->setObjectName(QStringLiteral("laAppName"));
    QFont bold = laAppName->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    laAppName->setFont(bold);

    // The first argument serves as both the text key and the object name, so renaming a caption
    // also changes the key its text is looked up by.
    auto caption = [this](const char *name, const char *text) {
        auto *label = new QLabel(GetNamedText(QString::fromLatin1(name),
                                              QString::fromLatin1(text)), this);
        label->setObjectName(QString::fromLatin1(name));
        return label;
    };
    laVersion = new QLabel(GetAppVersionText(), this);
    laVersion->setObjectName(QStringLiteral("laVersion"));
    laCompanyHomePage = new TUrlLinkLabel(this);
    laCompanyHomePage->setObjectName(QStringLiteral("laCompanyHomePage"));
    laCompanyHomePage->setToolTip(GetNamedText(
        QStringLiteral("sCompanyHomePageHint"),
        QStringLiteral("Click here if you want to know more about our products")));
    laProductHomePage = new TUrlLinkLabel(this);
    laProductHomePage->setObjectName(QStringLiteral("laProductHomePage"));
    laProductHomePage->setToolTip(GetNamedText(
        QStringLiteral("sProductHomePageHint"),
        QStringLiteral("Click here to download the latest version")));
    if (app) {
        laCompanyHomePage->setText(app->GetCompany().GetHomePage());
        laProductHomePage->setText(app->GetHomePage());
    }
    // The link target is read back from the label, so the text must be set before this. Without a
    // descriptor both are empty.
    laCompanyHomePage->SetURL(laCompanyHomePage->text());
    laProductHomePage->SetURL(laProductHomePage->text());
    laCopyright = new QLabel(this);
    laCopyright->setObjectName(QStringLiteral("laCopyright"));
    // The values must stand in the order of the placeholders: the year for %d, then the company
    // for %s. A translated format is filled from the same list.
    laCopyright->setText(FormatNamedText(
        QStringLiteral("sCopyrightFmt"), QStringLiteral("Copyright \u00A9 %d %s"),
        {QDate::currentDate().year(), app ? app->GetCompany().GetCompanyName() : QString()}));

    bOK = new QPushButton(GetNamedText(QStringLiteral("sOkAction"), QStringLiteral("&OK")),
                          this);
    bOK->setObjectName(QStringLiteral("bOK"));
    bOK->setDefault(true);
    bOK->setFixedSize(75, 25);
    // The value 1 equals QDialog::Accepted; done() hides the form and ends the exec() loop in
    // ShowAboutBox.
    connect(bOK, &QPushButton::clicked, this, [this] { done(1); });

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    grid->addWidget(caption("laVersionCaption", "Version:"), 0, 0);
    grid->addWidget(laVersion, 0, 1);
    grid->addWidget(caption("laCompanyHomePageCaption", "Company Web Site:"), 1, 0);
    grid->addWidget(laCompanyHomePage, 1, 1);
    grid->addWidget(caption("laProductHomePageCaption", "Product Home Page:"), 2, 0);
    grid->addWidget(laProductHomePage, 2, 1);
    grid->setColumnStretch(1, 1);

    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(imAppIcon, 0, Qt::AlignTop);
    top->addWidget(laAppName, 1, Qt::AlignVCenter);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bOK);
    buttons->addStretch(1);

    // Passing the form installs this as its main layout. The inner layouts were made without a
    // parent and get their owner through addLayout.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(12);
    layout->addLayout(top);
    layout->addLayout(grid);
    layout->addWidget(laCopyright);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // Must come after all widgets and layouts are in place, because the hint is computed from
    // them. The larger value wins in each direction: a hint of 300 x 200 gives 380 x 200, while
    // 420 x 200 stays as it is.
    setFixedSize(sizeHint().expandedTo(QSize(380, 0)));
}

void ShowAboutBox(QWidget *parent)
{
    // The form lives on the stack: exec() blocks until it closes, and its child widgets are then
    // destroyed with it.
    TfmAbout form(parent);
    form.exec();
}
