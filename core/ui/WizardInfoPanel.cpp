/*
 * Paints the page header from stored values: the setters store and ask for a repaint, and
 * paintEvent reads the result. The gradient table is derived from the two gradient colours, so
 * their setters rebuild it before the repaint. Painting runs from the background over the picture
 * and texts to the strip, and later parts cover earlier ones.
 */
#include "core/ui/WizardInfoPanel.h"

#include "core/system/NamedTexts.h"

#include <QBitmap>
#include <QFontMetrics>
#include <QPainter>

#include <cmath>

TWizardInfoPanel::TWizardInfoPanel(QWidget *parent) : QWidget(parent)
{
    resize(220, 60);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    // The widget's font is the bold one by now, so bold has to be cleared again for the comment.
    m_commentsFont = QWidget::font();
    m_commentsFont.setBold(false);
    MakeGradient();
}

void TWizardInfoPanel::SetCaption(const QString &caption)
{
    m_caption = caption;
    update();
}

void TWizardInfoPanel::SetColor(const QColor &color)
{
    m_color = color;
    update();
}

void TWizardInfoPanel::SetColorStart(const QColor &color)
{
    m_colorStart = color;
    MakeGradient();
    update();
}

void TWizardInfoPanel::SetColorEnd(const QColor &color)
{
    m_colorEnd = color;
    MakeGradient();
    update();
}

void TWizardInfoPanel::SetComments(const QStringList &comments)
{
    m_comments = comments;
    update();
}

void TWizardInfoPanel::SetCommentsFont(const QFont &font)
{
    m_commentsFont = font;
    update();
}

void TWizardInfoPanel::SetImage(const QPixmap &image)
{
    m_image = image;
    update();
}

void TWizardInfoPanel::SetPageIndex(int index)
{
    m_pageIndex = index;
    update();
}

QString TWizardInfoPanel::CommentText() const
{
    if (m_comments.isEmpty())
        return GetNamedText(QStringLiteral("sSomeCommentText"),
                            QStringLiteral("Some comment text"));
    // With three lines, index 5 gives the last line and index -1 the first.
    return m_comments.at(qBound(0, m_pageIndex, int(m_comments.size()) - 1));
}

void TWizardInfoPanel::MakeGradient()
{
    // Step i of 0..255 is start + (end - start) * i / 254; the 255 slices use steps 0..254, so
    // the last slice is exactly the end colour (step 255 is kept inside the colour range).
    auto channel = [](int from, int to, int i) {
        return qBound(0, int(std::lround(from + (to - from) * double(i) / 254.0)), 255);
    };
    // For blue from 128 to 255, step 127 is 191.5, rounded to 192; step 255 would be 256 and is
    // held at 255.
    for (int i = 0; i < 256; ++i) {
        m_gradient[i] = QColor(channel(m_colorStart.red(), m_colorEnd.red(), i),
                               channel(m_colorStart.green(), m_colorEnd.green(), i),
                               channel(m_colorStart.blue(), m_colorEnd.blue(), i));
    }
}

void TWizardInfoPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, m_color);
    const QRect inner = r.adjusted(1, 1, -1, -1);
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(inner.left(), inner.bottom(), inner.right(), inner.bottom());

    const QFontMetrics fm(font());
    const int band = fm.height();
    const int bandTop = (r.height() - band) / 2;
    if (!m_image.isNull()) {
        QPixmap image = m_image;
        // A picture without transparency takes its bottom-left pixel as the transparent colour.
        if (!image.hasAlpha()) {
            const QColor key = image.toImage().pixelColor(0, image.height() - 1);
            // The mask goes on the local copy, so Image() still returns the picture as it was set.
            image.setMask(image.createMaskFromColor(key, Qt::MaskInColor));
        }
        p.drawPixmap(r.right() - image.width(), bandTop + band / 2 - image.height() / 2, image);
    }

    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(20, 8, r.width() - 20, band), Qt::AlignLeft | Qt::TextSingleLine,
               m_caption);

    // In a panel 60 pixels high with a 16 pixel font, the comment is centred in the 44 pixels from
    // y = 16 down.
    const QRect comment(40, 8 + band / 2, r.width() - 40 - 10, r.height() - (8 + band / 2));
    p.setFont(m_commentsFont);
    p.drawText(comment, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, CommentText());

    // Gradient strip: 5 pixels high, its top 6 pixels above the bottom edge.
    const int top = r.height() - 6;
    // Each slice ends where the next begins, so rounding leaves no gaps. In a panel narrower than
    // 255 pixels some slices have no width and paint nothing: at 220, slice 0 runs from 0 to 0 and
    // slice 1 from 0 to 1.
    for (int i = 0; i < GradientSteps; ++i) {
        const int x0 = r.width() * i / GradientSteps;
        const int x1 = r.width() * (i + 1) / GradientSteps;
        p.fillRect(QRect(x0, top, x1 - x0, 5), m_gradient[i]);
    }
}
