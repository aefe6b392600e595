#pragma once

// The OpenDocument package builder shared by the spreadsheet (ODS) and text (ODT) writers,
// and the escaping of their texts.
//
// A package is built in the builder's private temporary folder: "mimetype" (stored first and
// uncompressed, so readers can tell the kind of document from the file's first bytes),
// "META-INF/manifest.xml" listing exactly the parts written, "meta.xml", and "content.xml"
// and "styles.xml", each joined at the end from fragment files that the writers fill while
// rows arrive (so the styles, known only at the end, can come before the table). The
// fragments are written with WritePart by part number (see the .cpp); the XML writer keeps no
// element stack across them, so one document's fragments may lie in several files.
//
// Ownership: a writer creates one builder per run. Threads: one builder, one thread.
// Failures: ETabrixError with the package's messages ("File name is not defined", "Could not
// initialize temporary files", "Temporary file not found", ...); stream and zip errors.

#include "writers/office/package/Tabrix4BaseArchiveClass.h"

#include <QString>
#include <QStringList>

#include <memory>

class TQuickFileStream;

namespace Office {

class TQXMLWriter;

/// \a text as the content of an OpenDocument paragraph: "&", "<", ">" and the double quote as
/// entity references; a blank that a reader would collapse or drop (one of a run, or at
/// either end, or next to a tab or a line break) as "text:s" (with "text:c" for a run); a tab
/// as "text:tab"; a line break (CR LF, LF or CR) as "text:line-break". Characters XML 1.0
/// forbids are left out and counted in \a dropped when given.
QString EscapeODFText(const QString &text, qint64 *dropped = nullptr);
/// \a text as an attribute value: escaped as markup, tabs and line breaks as character
/// references (so attribute normalization keeps them), forbidden characters left out.
QString EscapeODFAttribute(const QString &text);

class TBaseODFFile : public TBaseArchiveClass
{
public:
    enum TDocumentKind { dkNone = 0, dkText = 1, dkSpreadsheet = 2 };

    TBaseODFFile();
    ~TBaseODFFile() override;

    int DocumentKind = dkNone;

    /// Writes "mimetype", the meta data and the manifest; fails when the file name is empty
    /// or the kind of document is not set.
    void Convert();
    /// Writes one fragment through the part writer (part numbers in the .cpp).
    void WritePart(int part, const QString &text = QString(), const QStringList &values = {},
                   const QStringList &names = {});
    /// The opening fragments of both documents and the closing one of content.xml.
    void WriteFirstAndLastParts();

    /// Creates the fragment file \a name in the temporary folder as the part stream; with
    /// \a deflated (for a fragment that grows with the rows) it is deflated as it is written.
    void CreatePartFile(const QString &name, bool deflated = false);
    void CreatePartWriter();
    /// Fails with "Could not initialize temporary files" without a part stream and writer.
    void CheckPartFile();
    void FreePartWriter();
    /// Closes the part stream, reporting a failed final write.
    void ClosePartFile();
    /// Frees the writer and closes the file.
    void ClosePart();

    /// Makes the entry \a name of the package from the bytes of \a fragments, in order (they
    /// are joined as the package is zipped and get no entry of their own).
    void JoinParts(const QString &name, const QStringList &fragments);
    /// Zips the package into the target file ("mimetype" first and stored) and deletes the
    /// temporary tree.
    void ZipPackage();

    TQXMLWriter *PartWriter() const { return m_writer.get(); }

private:
    void WriteMeta();
    void WriteManifest();

    std::unique_ptr<TQuickFileStream> m_stream;
    std::unique_ptr<TQXMLWriter> m_writer;
};

} // namespace Office
