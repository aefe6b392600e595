#pragma once

// Reading the cell colours of the wizard's lists from a screenshot: the colour of an item's row,
// whether its text is drawn dark, and a palette whose roles can be told apart.

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPalette>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <ostream>

/// Failures show colours by name.
inline void PrintTo(const QColor &colour, std::ostream *os)
{
    *os << colour.name().toStdString();
}

/// The colour of \a item's row in \a shot (a grab of \a host), right of its text.
inline QColor RowColour(const QImage &shot, QWidget *host, QTreeWidget *list,
                        QTreeWidgetItem *item)
{
    const QRect row = list->visualItemRect(item);
    return shot.pixelColor(list->viewport()->mapTo(host, QPoint(row.right() - 4,
                                                                row.center().y())));
}

/// Whether \a item's text is drawn dark on its row in \a shot: some pixel of the row's left
/// half, right of its icon, is darker than mid grey.
inline bool DarkText(const QImage &shot, QWidget *host, QTreeWidget *list,
                     QTreeWidgetItem *item)
{
    const QRect row = list->visualItemRect(item);
    const int icon = item->icon(0).isNull() ? 0 : qMax(list->iconSize().width(), 16) + 6;
    for (int x = row.left() + icon; x < row.center().x(); ++x) {
        for (int y = row.top(); y <= row.bottom(); ++y) {
            if (shot.pixelColor(list->viewport()->mapTo(host, QPoint(x, y))).lightness() < 100)
                return true;
        }
    }
    return false;
}

/// A palette with distinct colours for each role the lists' cells are painted from.
inline QPalette CellPalette(QColor buttonFace, QColor highlight, QColor window)
{
    QPalette p = QApplication::palette();
    p.setColor(QPalette::Button, buttonFace);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::Base, window);
    p.setColor(QPalette::Window, QColor(212, 208, 200));   // the inactive border
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

/// Shows \a host as the active window and gives \a list the keyboard focus.
inline void FocusList(QWidget *host, QTreeWidget *list)
{
    host->show();
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host));
    list->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(list->hasFocus());
}

