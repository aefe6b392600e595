#pragma once

// The XML Schema written beside an XML export: one complex type per table and row, one named
// simple type per kind of value, every field element optional when its column may be NULL.
// The schema is kept in memory (a few lines per field) and written whole by Save.
//
// Ownership: the XML writer owns it for the life of one main file. One thread.
// Failures: Save raises the stream's EFCreateError/EWriteError.

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TField;
class TXMLStringBuilder;

class TXsdFile
{
public:
    explicit TXsdFile(const QString &fileName);
    ~TXsdFile();
    TXsdFile(const TXsdFile &) = delete;
    TXsdFile &operator=(const TXsdFile &) = delete;

    const QString &FileName() const { return m_fileName; }

    /// Declares table element \a tableName (its type names are made from it, so it must be
    /// unique in the file) holding rows \a rowName with one element per field.
    void AddTable(const QString &tableName, const QString &rowName,
                  const QStringList &elementNames, const std::vector<TField *> &fields);
    void Save();

    /// The simple-type name and XML Schema base type ("int", "dateTime", ...) of a field.
    static void MapFieldType(const TField *field, QString &simpleType, QString &baseType);

private:
    QString m_fileName;
    QSet<QString> m_declared;
    std::unique_ptr<TXMLStringBuilder> m_root;
    std::unique_ptr<TXMLStringBuilder> m_simpleTypes;
    std::unique_ptr<TXMLStringBuilder> m_complexTypes;
};
