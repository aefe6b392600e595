// The query builder's base controls, offscreen: splitter collapse and restore, the check list's
// content height and double clicks, check boxes drawn in three states, the grid's cell texts,
// the data-source window's frame, the properties dialog kept open by refused input, and the
// form localizer (defaults, a right-to-left language).

#include "QbUiTestForms.h"

#include "tests/support/ui/UiTestSupport.h"

#include "core/system/CoreExceptions.h"
#include "querybuilder/core/ztQBLanguageSource.h"
#include "querybuilder/ui/ztQBControls.h"
#include "querybuilder/ui/ztQBLocalizerForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGraphicsScene>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qb;

TEST(QbControls, SplitterCollapseAndRestore)
{
    QWidget host;
    TztSplitterBase splitter(&host);
    auto *panel = new QWidget;
    auto *rest = new QWidget;
    splitter.addWidget(rest);
    splitter.AttachToLeftPanel(panel);
    splitter.resize(400, 200);
    splitter.setSizes({150, 250});
    host.show();
    QApplication::processEvents();
    const int initial = splitter.PanelSize();   // 150 less its share of the handle
    ASSERT_GT(initial, 100);

    splitter.RestorePanel();   // not collapsed: nothing
    EXPECT_EQ(splitter.PanelSize(), initial);
    splitter.CollapsePanel();
    EXPECT_EQ(splitter.PanelSize(), 0);
    splitter.CollapsePanel();   // the second finds 0 and keeps the first saved size
    EXPECT_EQ(splitter.SavedSize(), initial);
    splitter.RestorePanel();
    EXPECT_EQ(splitter.PanelSize(), initial);

    // Never collapsed, but of size 0: restored to 30.
    TztSplitterBase bottom(&host);
    auto *grid = new QWidget;
    bottom.addWidget(new QWidget);
    bottom.AttachToBottomPanel(grid);
    bottom.resize(200, 300);
    bottom.setSizes({300, 0});
    bottom.show();
    QApplication::processEvents();
    ASSERT_EQ(bottom.PanelSize(), 0);
    bottom.RestorePanel();
    EXPECT_EQ(bottom.PanelSize(), 30);
    bottom.SetSplitterSize(7);
    EXPECT_EQ(bottom.handleWidth(), 7);
}

TEST(QbControls, CheckListHeightAndDoubleClicks)
{
    TztCheckListBox list;
    list.setFrameShape(QFrame::NoFrame);
    EXPECT_EQ(list.GetContentHeight(), 4);
    list.setFrameShape(QFrame::StyledPanel);
    list.AddField(QStringLiteral("a"), nullptr);
    list.AddField(QStringLiteral("b"), nullptr);
    EXPECT_EQ(list.GetContentHeight(), 2 * list.ItemHeight() + 2 * list.frameWidth() + 4);
    list.resize(200, list.GetContentHeight());
    list.show();
    QApplication::processEvents();
    const int y = list.ItemHeight() / 2;
    const int check = GetCheckBoxSize().width();
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, QPoint(check, y));
    EXPECT_EQ(list.HandledDoubleClicks, 0);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, QPoint(check + 1, y));
    EXPECT_EQ(list.HandledDoubleClicks, 1);
    list.item(1)->setCheckState(Qt::Checked);
    testsupport::SaveScreenshot(&list, QStringLiteral("qb_check_list"));
}

TEST(QbControls, CheckBoxStatesDrawnApart)
{
    const QSize box = GetCheckBoxSize();
    ASSERT_GT(box.width(), 0);
    auto draw = [&](int state, bool enabled, const QRect &rect) {
        QImage image(box.width() + 8, box.height() + 8, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        DrawCheckBox(&painter, rect, state, enabled);
        painter.end();
        return image;
    };
    const QRect full(0, 0, box.width() + 8, box.height() + 8);
    const QImage unchecked = draw(0, true, full);
    const QImage checked = draw(1, true, full);
    const QImage grayed = draw(2, true, full);
    EXPECT_NE(unchecked, checked);
    EXPECT_NE(checked, grayed);
    EXPECT_NE(unchecked, grayed);
    EXPECT_NE(draw(1, false, full), checked);
    // The three states side by side, kept with the screenshots.
    QImage states(full.width() * 3, full.height(), QImage::Format_ARGB32);
    QPainter row(&states);
    row.drawImage(0, 0, unchecked);
    row.drawImage(full.width(), 0, checked);
    row.drawImage(full.width() * 2, 0, grayed);
    row.end();
    const QString folder = QStringLiteral(TARNWICK_BINARY_DIR "/tests/screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(states.save(folder + "/qb_check_states.png"));
    // A rectangle smaller than the glyph: nothing is painted outside it.
    const QRect small(2, 2, 4, 4);
    const QImage clipped = draw(1, true, small);
    for (int y = 0; y < clipped.height(); ++y) {
        for (int x = 0; x < clipped.width(); ++x) {
            if (!small.contains(x, y)) {
                ASSERT_EQ(clipped.pixel(x, y), QColor(Qt::white).rgb()) << x << "," << y;
            }
        }
    }
    // Text output: extent, and a clear brush leaves the background.
    QImage text(100, 30, QImage::Format_ARGB32);
    text.fill(Qt::white);
    QPainter painter(&text);
    EXPECT_EQ(GetWideTextExtent(&painter, QString()), QSize(0, 0));
    EXPECT_GT(GetWideTextExtent(&painter, QStringLiteral("Wide")).width(), 0);
    painter.setBrush(Qt::yellow);
    FillTextRect(&painter, QRect(0, 0, 10, 10));
    painter.setBrush(Qt::NoBrush);
    FillTextRect(&painter, QRect(20, 0, 10, 10));
    painter.end();
    EXPECT_EQ(text.pixelColor(5, 5), QColor(Qt::yellow));
    EXPECT_EQ(text.pixelColor(25, 5), QColor(Qt::white));
}

namespace {

class TTestGrid : public TztDrawGridBase
{
public:
    QString GetCellText(int column, int row) const override
    {
        return Cells.value(QStringLiteral("%1,%2").arg(column).arg(row));
    }
    void SetCellText(int column, int row, const QString &text) override
    {
        Cells.insert(QStringLiteral("%1,%2").arg(column).arg(row), text);
    }
    void GetPickListItems(int, int, QStringList &list) const override
    {
        list = {QStringLiteral("Ascending"), QStringLiteral("Descending")};
    }
    QHash<QString, QString> Cells;
};

class TTestDataSource : public TztDataSourceControlBase
{
public:
    void PaintNonClient(QPainter *painter) override
    {
        ++Painted;
        painter->fillRect(GetCaptionRect(), Qt::darkBlue);
    }
    Qt::WindowFrameSection HitTestNonClient(const QPointF &pos,
                                            Qt::WindowFrameSection code) const override
    {
        return GetCaptionRect().contains(pos) ? Qt::TitleBarArea : code;
    }
    int Painted = 0;
};

} // namespace

TEST(QbControls, GridCellsAndDataSourceFrame)
{
    TTestGrid grid;
    grid.SetGridSize(2, 3);
    grid.Cells.insert(QStringLiteral("1,2"), QStringLiteral("x"));
    const QModelIndex cell = grid.model()->index(2, 1);
    EXPECT_EQ(cell.data().toString(), QStringLiteral("x"));
    grid.model()->setData(grid.model()->index(0, 0), QStringLiteral("Ascending"));
    EXPECT_EQ(grid.Cells.value(QStringLiteral("0,0")), QStringLiteral("Ascending"));

    QGraphicsScene scene;
    auto *window = new TTestDataSource;
    window->setWindowTitle(QStringLiteral("orders"));
    window->resize(160, 100);
    scene.addItem(window);
    const QRectF caption = window->GetCaptionRect();
    EXPECT_GT(caption.height(), 0);
    EXPECT_EQ(window->windowFrameSectionAt(caption.center()), Qt::TitleBarArea);
    QImage image(220, 160, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    scene.render(&painter);
    painter.end();
    EXPECT_GT(window->Painted, 0);
}

TEST(QbControls, PropertiesDialogStaysOpenWhileInputIsRefused)
{
    TTestPropsDialog dialog;
    dialog.Loaded = QString();
    testsupport::TModalResponder responder;
    responder.Then([&](QWidget *) {
        dialog.Ok->click();   // empty name: refused, the dialog stays
        EXPECT_TRUE(dialog.isVisible());
        testsupport::SaveScreenshot(&dialog, QStringLiteral("qb_properties_refused"));
        dialog.Name->setText(QStringLiteral("orders"));
        dialog.Ok->click();
    });
    EXPECT_TRUE(dialog.Execute(nullptr, nullptr));
    EXPECT_EQ(dialog.Refusals, QStringList({"The object name is empty"}));
    EXPECT_EQ(dialog.Saved, QStringLiteral("orders"));

    // Cancel closes without validation and writes nothing back.
    TTestPropsDialog other;
    other.Loaded = QStringLiteral("kept");
    testsupport::TModalResponder cancel;
    cancel.Then([&](QWidget *) {
        other.Name->clear();
        other.reject();
    });
    EXPECT_FALSE(other.Execute(nullptr, nullptr));
    EXPECT_TRUE(other.Refusals.isEmpty());
    EXPECT_TRUE(other.Saved.isEmpty());
}

TEST(QbControls, FormLocalizerAndRightToLeft)
{
    TTestPropsDialog dialog;
    TztQBLocalizerForm localizer(&dialog);
    localizer.Properties = {QStringLiteral("Caption"), QStringLiteral("pButtons.bOk.Caption"),
                            QStringLiteral("pDatasource.lObject.Caption"),
                            QStringLiteral("pDatasource.cbAllFromLeft.Caption"),
                            QStringLiteral("pcObjects.tsTables.Caption"),
                            QStringLiteral("pcObjects.tsTables.cbAddFK.Caption")};   // absent
    EXPECT_EQ(localizer.GetSectionName(), QStringLiteral("TTestPropsDialog"));
    localizer.Loaded();
    EXPECT_EQ(localizer.GetDefaultWideString(QStringLiteral("pbuttons.bok.caption")),
              QStringLiteral("OK"));
    EXPECT_EQ(dialog.layoutDirection(), Qt::LeftToRight);

    // An Arabic-charset language: texts in code page 1256, read right to left.
    const QString title = QString::fromUtf8("\xD8\xAE\xD8\xB5\xD8\xA7\xD8\xA6\xD8\xB5");
    const QString ok = QString::fromUtf8("\xD9\x85\xD9\x88\xD8\xA7\xD9\x81\xD9\x82");
    const QString tab = QString::fromUtf8("\xD8\xAC\xD8\xAF\xD8\xA7\xD9\x88\xD9\x84");
    QByteArray file = "[General Settings]\r\nCharSet=ARABIC_CHARSET\r\n[TTestPropsDialog]\r\n";
    file += "Caption=" + EncodeCodePage(title, 1256) + "\r\n";
    file += "pButtons.bOk.Caption=" + EncodeCodePage(ok, 1256) + "\r\n";
    file += "pcObjects.tsTables.Caption=" + EncodeCodePage(tab, 1256) + "\r\n";
    GetQBLanguageManager()->AddLanguageSource(
        new TztQBLanguageSourceBytes(QStringLiteral("Arabic (test)"), file));
    ASSERT_TRUE(GetQBLanguageManager()->SetActiveLanguage(QStringLiteral("Arabic (test)")));
    EXPECT_EQ(dialog.windowTitle(), title);
    EXPECT_EQ(dialog.Ok->text(), ok);
    EXPECT_EQ(dialog.Tabs->tabText(0), tab);
    EXPECT_EQ(dialog.AllFromLeft->text(), QStringLiteral("Select All From Left"));   // kept
    EXPECT_EQ(dialog.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(dialog.Ok->layoutDirection(), Qt::RightToLeft);
    dialog.show();
    QApplication::processEvents();
    testsupport::SaveScreenshot(&dialog, QStringLiteral("qb_localized_right_to_left"));

    // Back to no language: the stored defaults, left to right.
    GetQBLanguageManager()->SetActiveLanguage(QString());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Datasource Properties"));
    EXPECT_EQ(dialog.Ok->text(), QStringLiteral("OK"));
    EXPECT_EQ(dialog.layoutDirection(), Qt::LeftToRight);
}
