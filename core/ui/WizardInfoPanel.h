#pragma once

// The wizard's page header: the page title in bold, the page's comment line word-wrapped below
// it, a picture at the right and a colour gradient along the bottom edge.

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

class TWizardInfoPanel : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QColor Color READ Color WRITE SetColor)
    Q_PROPERTY(QColor ColorStart READ ColorStart WRITE SetColorStart)
    Q_PROPERTY(QColor ColorEnd READ ColorEnd WRITE SetColorEnd)
    Q_PROPERTY(QStringList Comments READ Comments WRITE SetComments)
    Q_PROPERTY(QFont CommentsFont READ CommentsFont WRITE SetCommentsFont)
    Q_PROPERTY(int PageIndex READ PageIndex WRITE SetPageIndex)
public:
    static constexpr int GradientSteps = 255;

    explicit TWizardInfoPanel(QWidget *parent = nullptr);

    QString Caption() const { return m_caption; }
    void SetCaption(const QString &caption);
    QColor Color() const { return m_color; }
    void SetColor(const QColor &color);
    QColor ColorStart() const { return m_colorStart; }
    void SetColorStart(const QColor &color);
    QColor ColorEnd() const { return m_colorEnd; }
    void SetColorEnd(const QColor &color);
    QStringList Comments() const { return m_comments; }
    void SetComments(const QStringList &comments);
    QFont CommentsFont() const { return m_commentsFont; }
    void SetCommentsFont(const QFont &font);
    QPixmap Image() const { return m_image; }
    void SetImage(const QPixmap &image);
    int PageIndex() const { return m_pageIndex; }
    void SetPageIndex(int index);

    /// The comment line shown: the line at PageIndex, the last line when PageIndex is beyond
    /// the list, "Some comment text" when the list is empty.
    QString CommentText() const;
    /// Colour \a step (0..255) of the gradient table.
    QColor GradientColor(int step) const { return m_gradient[qBound(0, step, 255)]; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void MakeGradient();

    QString m_caption;
    QColor m_color = Qt::white;
    QColor m_colorStart = QColor(0, 0, 0x80);
    QColor m_colorEnd = Qt::white;
    QStringList m_comments;
    QFont m_commentsFont;
    QPixmap m_image;
    int m_pageIndex = 0;
    QColor m_gradient[256];
};
