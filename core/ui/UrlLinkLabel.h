#pragma once

// A hyperlink label: underlined, a hand cursor, blue until used and purple after, red while
// the mouse is over it. A click opens URL with the desktop's handler (a web address, a file).

#include <QColor>
#include <QLabel>

class TUrlLinkLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QString URL READ URL WRITE SetURL)
    Q_PROPERTY(QColor ColorLink READ ColorLink WRITE SetColorLink)
    Q_PROPERTY(QColor ColorLinkDown READ ColorLinkDown WRITE SetColorLinkDown)
    Q_PROPERTY(QColor ColorLinkUp READ ColorLinkUp WRITE SetColorLinkUp)
public:
    explicit TUrlLinkLabel(QWidget *parent = nullptr);

    QString URL() const { return m_url; }
    void SetURL(const QString &url) { m_url = url; }
    QColor ColorLink() const { return m_colorLink; }
    /// Also sets the text colour.
    void SetColorLink(const QColor &color);
    QColor ColorLinkDown() const { return m_colorLinkDown; }
    void SetColorLinkDown(const QColor &color) { m_colorLinkDown = color; }
    QColor ColorLinkUp() const { return m_colorLinkUp; }
    void SetColorLinkUp(const QColor &color) { m_colorLinkUp = color; }
    bool Visited() const { return m_visited; }
    /// The colour the text has now.
    QColor TextColor() const;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void SetTextColor(const QColor &color);

    QString m_url;
    QColor m_colorLink = QColor(0, 0, 0xFF);
    QColor m_colorLinkDown = QColor(0xFF, 0, 0);
    QColor m_colorLinkUp = QColor(0x80, 0, 0x80);
    bool m_visited = false;
};
