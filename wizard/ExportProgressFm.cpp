/*
 * Builds the wizard's progress page, a stack of two views between a status label and a row of
 * buttons, and moves it on during a run. In the table view TExportProgressModel holds the rows and
 * their status codes, TStatusDelegate paints the status cell from them, and the bar's text is
 * counted from the same codes. Prepare fills the rows and resets the bar before a run; ObjectEnded
 * then advances the bar. In the log view AddLogLine appends coloured text. The buttons and the
 * menu go through QActions, and a button's state follows its action.
 */
#include "wizard/ExportProgressFm.h"

#include "core/engine/ExportClasses.h"
#include "core/system/NamedTexts.h"
#include "wizard/model/ExportProgressModel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The status cell: filled with the status colour, a lime bar over the exported share while
// an object exports, the word centred on top.
class TStatusDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Works in layers, each painted over the one before: status colour, share bar, selection tint,
    // then the word. Changing the order would hide the text or the bar.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        if (index.column() != TExportProgressModel::colStatus) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The cast is unchecked, so the view must show a TExportProgressModel directly; a proxy
        // model between them would make it invalid.
        const auto *model = static_cast<const TExportProgressModel *>(index.model());
        const int code = model->StatusCode(index.row());
        QColor fill = option.palette.color(QPalette::Base);
        if (code == epsFailed || code == epsAborted)
            fill = QColor(0xFF, 0x60, 0x60);
        else if (code == epsCompleted)
            fill = QColor(0x00, 0xFF, 0x00);
        // The view uses one painter for its cells, so the pen set below must not reach the next
        // cell.
        painter->save();
        painter->fillRect(option.rect, fill);
        // The share is a fraction of one, not a percentage: in a cell 90 pixels wide, 0.5 gives a
        // bar of 45. An invalid value means there is no bar to draw.
        const QVariant share = index.data(Qt::UserRole);
        if (share.isValid()) {
            QRect bar = option.rect;
            bar.setWidth(qRound(option.rect.width() * share.toDouble()));
            painter->fillRect(bar, QColor(0x00, 0xFF, 0x00));
        }
        // The selection is a thin tint with alpha 40 of 255, so the status colour still shows
        // through on the selected row.
        if (option.state & QStyle::State_Selected)
            painter->fillRect(option.rect, QColor(0, 0, 0x80, 40));
        painter->setPen(option.palette.color(QPalette::Text));
        // Code 0 leaves the cell without a word.
        painter->drawText(option.rect, Qt::AlignCenter,
                          code ? TExportProgressModel::StatusText(code) : QString());
        painter->restore();
    }
};

} // namespace

TExportProgressFrame::TExportProgressFrame(QWidget *parent) : TBaseFrame(parent)
{
    setObjectName(QStringLiteral("ExportProgressFrame"));
    laStatus = new QLabel(GetNamedText(QStringLiteral("laStatus"), QStringLiteral("Status:")),
                          this);
    laStatus->setObjectName(QStringLiteral("laStatus"));
    QFont bold = laStatus->font();
    bold.setBold(true);
    laStatus->setFont(bold);

    pcExportProgress = new QStackedWidget(this);
    pcExportProgress->setObjectName(QStringLiteral("pcExportProgress"));
    auto *tsDetailProgress = new QWidget(pcExportProgress);
    tsDetailProgress->setObjectName(QStringLiteral("tsDetailProgress"));
    pbTotalProgress = new QProgressBar(tsDetailProgress);
    pbTotalProgress->setObjectName(QStringLiteral("pbTotalProgress"));
    pbTotalProgress->setTextVisible(true);
    pbTotalProgress->setAlignment(Qt::AlignCenter);
    Model = new TExportProgressModel(this);
    tlProgress = new QTreeView(tsDetailProgress);
    tlProgress->setObjectName(QStringLiteral("tlProgress"));
    tlProgress->setModel(Model);
    tlProgress->setRootIsDecorated(false);
    tlProgress->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tlProgress->setUniformRowHeights(false);
    tlProgress->setAlternatingRowColors(true);
    // A view does not take ownership of its delegate, so the tree is given as its parent to have
    // it deleted with the view.
    tlProgress->setItemDelegate(new TStatusDelegate(tlProgress));
    // The numeric code stays in the model as a column but is kept out of sight; the status column
    // shows it as a word and a colour.
    tlProgress->setColumnHidden(TExportProgressModel::colStatusCode, true);
    QHeaderView *header = tlProgress->header();
    header->setStretchLastSection(true);
    // Wide enough for the header's word and the usual values; a longer value shows whole in
    // its tooltip. Together they fit the page, so that the last one, the file name, starts in
    // view and takes the room that is left (its header never cut by the page's edge).
    const int widths[] = {28, 110, 84, 70, 70, 60, 90, 64, 0};
    // Measured with the header's own font, since translated captions can be longer than the fixed
    // widths allow for.
    const QFontMetrics metrics(header->font());
    for (int i = 0; i < int(std::size(widths)); ++i) {
        const QString caption = Model->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
        // The fixed width is a lower limit. A caption of 70 pixels in the column of 60 gives 70 +
        // 24 = 94, while the last entry, 0, leaves the width to its caption until the stretch
        // applies.
        header->resizeSection(i, qMax(widths[i], metrics.horizontalAdvance(caption) + 24));
    }
    auto *detail = new QVBoxLayout(tsDetailProgress);
    detail->setContentsMargins(0, 0, 0, 0);
    detail->addWidget(pbTotalProgress);
    detail->addWidget(tlProgress, 1);

    reLogProgress = new QTextEdit(pcExportProgress);
    reLogProgress->setObjectName(QStringLiteral("reLogProgress"));
    reLogProgress->setReadOnly(true);
    reLogProgress->setLineWrapMode(QTextEdit::NoWrap);
    // The order of these two calls sets the stack's indexes, table 0 and log 1, on which ShowLog
    // and LogShown rely.
    pcExportProgress->addWidget(tsDetailProgress);
    pcExportProgress->addWidget(reLogProgress);

    aSaveLog = new QAction(GetNamedText(QStringLiteral("aSaveLog"),
                                        QStringLiteral("Save &Log to File...")), this);
    aSaveLog->setObjectName(QStringLiteral("aSaveLog"));
    aSaveLog->setToolTip(GetNamedText(QStringLiteral("aSaveLogHint"),
                                      QStringLiteral("Save Log to File")));
    aOpenExportedFile = new QAction(GetNamedText(QStringLiteral("aOpenExportedFile"),
                                                 QStringLiteral("&Open Exported File")), this);
    aOpenExportedFile->setObjectName(QStringLiteral("aOpenExportedFile"));
    aSaveProjectAfterDone = new QAction(GetNamedText(QStringLiteral("aSaveProjectAfterDone"),
                                                     QStringLiteral("Save &Project...")), this);
    aSaveProjectAfterDone->setObjectName(QStringLiteral("aSaveProjectAfterDone"));
    pmLog = new QMenu(this);
    pmLog->setObjectName(QStringLiteral("pmLog"));
    pmLog->addAction(aOpenExportedFile);
    pmLog->addSeparator();
    pmLog->addAction(aSaveLog);
    // Both views open the same menu, so its actions have to work whichever of the two is shown.
    for (QWidget *w : {static_cast<QWidget *>(tlProgress),
                       static_cast<QWidget *>(reLogProgress)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint &at) {
            if (w->contextMenuPolicy() == Qt::CustomContextMenu)
                pmLog->popup(w->mapToGlobal(at));
        });
    }

    buSaveLog = new QPushButton(aSaveLog->text(), this);
    buSaveLog->setObjectName(QStringLiteral("buSaveLog"));
    bSaveProjectAfterDone = new QPushButton(aSaveProjectAfterDone->text(), this);
    bSaveProjectAfterDone->setObjectName(QStringLiteral("bSaveProjectAfterDone"));
    for (auto [button, action] : {std::pair{buSaveLog, aSaveLog},
                                  std::pair{bSaveProjectAfterDone, aSaveProjectAfterDone}}) {
        // Clicks go from button to action, and enabled and visible states go back from action to
        // button. Change the action, not the button: the next change of the action overwrites what
        // was set on the button. The caption is copied once, at creation, and does not follow.
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        connect(action, &QAction::changed, button, [button, action] {
            button->setEnabled(action->isEnabled());
            button->setVisible(action->isVisible());
        });
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(buSaveLog);
    buttons->addWidget(bSaveProjectAfterDone);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(laStatus);
    layout->addWidget(pcExportProgress, 1);
    layout->addLayout(buttons);
}

void TExportProgressFrame::ShowLog(bool log)
{
    pcExportProgress->setCurrentIndex(log ? 1 : 0);
}

bool TExportProgressFrame::LogShown() const { return pcExportProgress->currentIndex() == 1; }

// Counts the rows anew on each call instead of keeping counters, so a row's status must be in the
// model before this runs. With five rows, three completed and one failed, the text is "Objects
// exported: 3 of 5, failed: 1"; a zero count of failed or aborted rows is left out.
void TExportProgressFrame::UpdateBarText()
{
    // What happened so far: exported, and apart from them the failed and the aborted ones.
    int exported = 0, failed = 0, aborted = 0;
    for (int row = 0; row < Model->rowCount(); ++row) {
        const int code = Model->StatusCode(row);
        exported += code == epsCompleted ? 1 : 0;
        failed += code == epsFailed ? 1 : 0;
        aborted += code == epsAborted ? 1 : 0;
    }
    QString text = FormatNamedText(QStringLiteral("sExportedTabled"),
                                   QStringLiteral("Objects exported: %d of %d"),
                                   {exported, Model->rowCount()});
    if (failed > 0)
        text += FormatNamedText(QStringLiteral("sFailedTabled"), QStringLiteral(", failed: %d"),
                                {failed});
    if (aborted > 0)
        text += FormatNamedText(QStringLiteral("sAbortedTabled"),
                                QStringLiteral(", aborted: %d"), {aborted});
    pbTotalProgress->setFormat(text);
}

// Starts a run: the range and the value come first, then the rows, and the text last because it
// reads the rows. With no objects the range is 0 to 1 and the bar stays at 0.
void TExportProgressFrame::Prepare(const QStringList &objectNames, const QStringList &fileNames,
                                   bool fileColumn)
{
    // An empty range would turn the bar into a busy indicator.
    pbTotalProgress->setRange(0, qMax(1, int(objectNames.size())));
    pbTotalProgress->setValue(0);
    Model->Prepare(objectNames, fileNames);
    UpdateBarText();   // after the rows: the header counts them from the start
    tlProgress->setColumnHidden(TExportProgressModel::colFileName, !fileColumn);
    // Makes the first row current, so that FocusedFiles has a row to answer for before the user
    // picks one.
    if (Model->rowCount() > 0) {
        tlProgress->setCurrentIndex(Model->index(0, 0));
        tlProgress->setFocus();
    }
}

void TExportProgressFrame::ObjectEnded()
{
    // One step for each call, whatever the object's status, so failed objects move the bar too and
    // only the text tells them apart. The cap keeps an extra call at the maximum.
    pbTotalProgress->setValue(qMin(pbTotalProgress->value() + 1, pbTotalProgress->maximum()));
    UpdateBarText();
}

// The colour is set again for each line and before the append, because new text takes the current
// format; otherwise the lines after an error would stay red. Moving the cursor to the end keeps
// the newest line in view.
void TExportProgressFrame::AddLogLine(const QString &text, bool error)
{
    reLogProgress->setTextColor(error ? QColor(Qt::red)
                                      : palette().color(QPalette::WindowText));
    reLogProgress->append(text);
    reLogProgress->moveCursor(QTextCursor::End);
    reLogProgress->ensureCursorVisible();
}

// Without a current row the list is empty, and so it is for an empty file cell, because empty
// parts are skipped. A cell holding "a.xml" and "a.xsd" on two lines gives two entries.
QStringList TExportProgressFrame::FocusedFiles() const
{
    const QModelIndex current = tlProgress->currentIndex();
    if (!current.isValid())
        return {};
    return Model->Text(current.row(), TExportProgressModel::colFileName)
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
