/*
 * The three link colours are stored values; the constructor, SetColorLink and the mouse events
 * show one by copying it into the palette's WindowText entry.
 */
#include "core/ui/UrlLinkLabel.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

TUrlLinkLabel::TUrlLinkLabel(QWidget *parent) : QLabel(parent)
{
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    setCursor(Qt::PointingHandCursor);
    SetTextColor(m_colorLink);
}

void TUrlLinkLabel::SetColorLink(const QColor &color)
{
    m_colorLink = color;
    SetTextColor(color);
}

QColor TUrlLinkLabel::TextColor() const { return palette().color(QPalette::WindowText); }

void TUrlLinkLabel::SetTextColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

void TUrlLinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    // The release also arrives here when the button was pressed on the label and the pointer then
    // dragged off it; that is no click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    emit clicked();
    // The text keeps its hover colour until leaveEvent reads this flag.
    m_visited = true;
    if (!m_url.isEmpty())
        QDesktopServices::openUrl(QUrl::fromUserInput(m_url));
}

void TUrlLinkLabel::enterEvent(QEnterEvent *event)
{
    QLabel::enterEvent(event);
    SetTextColor(m_colorLinkDown);
}

void TUrlLinkLabel::leaveEvent(QEvent *event)
{
    QLabel::leaveEvent(event);
    SetTextColor(m_visited ? m_colorLinkUp : m_colorLink);
}
