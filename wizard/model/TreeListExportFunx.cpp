/*
 * Lays out a table model as padded text and puts it on disk. One pass over the model measures the
 * columns, a second builds the whole text in memory, and SaveTextWhole touches the file only after
 * that.
 */
#include "wizard/model/TreeListExportFunx.h"

#include "core/storage/CommonStorage.h"
#include "core/system/NamedTexts.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QSaveFile>

void SaveTreeListAsText(const QAbstractItemModel &model, const QList<int> &columns,
                        const QString &fileName)
{
    // Both lists go by position in columns, not by model column: with columns {3, 0}, widths[0]
    // belongs to column 3.
    QList<qsizetype> widths;
    QList<bool> right;
    for (int column : columns) {
        qsizetype width = model.headerData(column, Qt::Horizontal).toString().size();
        for (int row = 0; row < model.rowCount(); ++row)
            width = qMax(width, model.data(model.index(row, column)).toString().size());
        widths << width;
        // A caption with no alignment set gives 0 here, so its column is padded on the right.
        const int align =
            model.headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).toInt();
        right << ((align & Qt::AlignRight) != 0);
    }
    QString text;
    auto addLine = [&](auto cell) {
        for (int i = 0; i < columns.size(); ++i) {
            const QString value = cell(columns[i]);
            // At width 4, "ab" becomes " ab   |", or "   ab |" when right-aligned.
            text += QLatin1Char(' ')
                    + (right[i] ? value.rightJustified(widths[i]) : value.leftJustified(widths[i]))
                    + QStringLiteral(" |");
        }
        text += QStringLiteral("\r\n");
    };
    addLine([&](int column) { return model.headerData(column, Qt::Horizontal).toString(); });
    for (int row = 0; row < model.rowCount(); ++row)
        addLine([&](int column) { return model.data(model.index(row, column)).toString(); });

    SaveTextWhole(fileName, text);
}

void SaveTextWhole(const QString &fileName, const QString &text)
{
    QSaveFile file(fileName);
    const QByteArray bytes = text.toUtf8();
    // The commit runs only once every byte was accepted; without it QSaveFile drops its temporary
    // file and the old file stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EStorageError(FormatNamedText(QStringLiteral("sCannotWriteFile"),
                                            QStringLiteral("Cannot write the file \"%s\": %s"),
                                            {QDir::toNativeSeparators(fileName),
                                             file.errorString()}));
}
