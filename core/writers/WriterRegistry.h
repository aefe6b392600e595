#pragma once

// The writer registry: every export format the system knows, by code. A format's own area
// registers its code, the name a project stores as ExportType, the file extension, what it can
// do (flags), its options class and its writer class, through one explicit call;
// RegisterAllExportFormats() (writers/ExportFormats) lists those calls once. The engine, the
// project, the wizard and the programs ask this registry; none of them tests a format code.
//
// How to add a format (e.g. a new writer "Foo" in writers/foo/; the Foo names are examples):
//   1. Its code: a new last value etFoo in TExportTypeCode below (the numbers are stored in
//      nothing, but keep the order: the wizard lists the formats in it).
//   2. writers/foo/FooDataWriter.h/.cpp: TFooWriterProperties (a TDataWriterProperties with
//      Q_INVOKABLE constructor) and TFooDataWriter (a TCoreDataWriter with Q_INVOKABLE
//      constructor), as core/writers/CSVDataWriter.h shows.
//   3. writers/foo/FooExportFormats.h/.cpp: RegisterFooExportFormats(), filling one
//      TExportFormatInfo per code and calling RegisterExportFormat.
//   4. writers/foo/CMakeLists.txt: tw_area(writers_foo DEPS core_writers ...).
//   5. writers/ExportFormats.cpp: one line calling RegisterFooExportFormats();
//      writers/CMakeLists.txt: writers_foo in DEPS; the top CMakeLists.txt: add_subdirectory.
//   6. The wizard's page of its options (recipe in wizard/ExportOptionsPages.h): every
//      registered format has one, and tests/wizard/options/tst_FormatOptionPages.cpp fails
//      until it does.
//   7. tests/writers/foo/: its test program, reading the files back with an outside reader.
// A format whose output a utility writes (a dump program) has no writer class: it sets
// effExternalTool and Tool (ExternalToolFace.h), which builds the utility's run; the engine and
// the console program run it through that face alone.
// A format whose code is already registered (all sixteen are, with their options) only sets
// its WriterClass in its area's registration call. Nothing else changes: the engine, the
// project and the console program take the new format from here.
//
// Threads: register at program start, before any other thread exists; lookups are read-only
// afterwards and safe from any thread.

#include "core/system/CoreExceptions.h"

#include <QFlags>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QObject;
struct TExternalToolFace;
class TCoreDataWriter;
class TDataWriterProperties;
struct QMetaObject;

/// Export format codes; the name of a code is what a project stores as ExportType.
enum TExportTypeCode {
    etCSV = 1, etText, etExcel, etXML, etAccess, etDBF, etRTF, etWord, etODT, etODS,
    etDocx, etXlsx, etHTML, etBlob, etMySQLDump, etOraExport,
};

/// What a format can do; the wizard, the engine and the project decide by these.
enum TExportFormatFlag {
    effFilePerObject = 0x001,    ///< one output file per exported object
    effSplitFiles = 0x002,       ///< an object's rows may be split over several files
    effSingleFile = 0x004,       ///< every object goes into the project's one ExportFile
    effCanUseSingleFile = 0x008, ///< single file on request (the project's UseSingleExportFile)
    effDestTable = 0x010,        ///< objects have a destination table or sheet name
    effDataFormats = 0x020,      ///< the options' value formats (dates, numbers) apply
    effExternalTool = 0x040,     ///< a utility writes the output (Tool), tables only
    effBlobFiles = 0x080,        ///< writes each BLOB value to a file of its own
    /// Single file that the writer replaces itself when the run's first object is complete:
    /// the engine deletes nothing at start and passes DeleteExistingExportFiles on as
    /// DropFileIsExist, so a failed run leaves the previous file.
    effReplacesSingleFile = 0x100,
    effDestSheet = 0x200,        ///< the destination table is a sheet of a workbook
    effFieldWidths = 0x400,      ///< fields have a start column and width of their own
};
Q_DECLARE_FLAGS(TExportFormatFlags, TExportFormatFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TExportFormatFlags)

/// One registered export format.
struct TExportFormatInfo
{
    int Code = 0;
    QString Name;               ///< "CSV" ... "Oracle Export Utility"
    /// How the wizard offers the format ("CSV (Comma-separated values)"); empty: the Name.
    QString Caption;
    QString Ext;                ///< ".csv"
    TExportFormatFlags Flags;
    /// The options class (TDataWriterProperties with a Q_INVOKABLE constructor); required.
    const QMetaObject *OptionsClass = nullptr;
    /// The writer class (TCoreDataWriter with a Q_INVOKABLE constructor); nullptr while the
    /// writer is not built: projects of the format load and save, runs refuse it.
    const QMetaObject *WriterClass = nullptr;
    /// The only connection kind the format serves; -1 for every kind.
    int OnlyConnectionKind = -1;
    /// The external-tool face (ExternalToolFace.h); set exactly for effExternalTool formats.
    std::shared_ptr<const TExternalToolFace> Tool;
    /// The base of an object's own file name, given the object's name (without its schema)
    /// and the bases issued so far (DBF: a unique short name); nullptr: the name made fit
    /// for a file name (CleanFileName).
    QString (*MakeFileBase)(const QString &name, const QStringList &used) = nullptr;
    /// An object's destination table name unique among \a used (Access); nullptr: the name
    /// as it is.
    QString (*MakeDestTableName)(const QString &name, const QStringList &used) = nullptr;

    bool Has(TExportFormatFlag flag) const { return Flags.testFlag(flag); }
};

TW_DECLARE_EXCEPTION(EWriterRegistryError, Exception)

/// Adds \a format, or replaces the one registered under its code. Raises EWriterRegistryError
/// for a code out of 1..999, an empty name, a name another code has, or no options class.
void RegisterExportFormat(const TExportFormatInfo &format);

/// The format of \a code, or nullptr.
const TExportFormatInfo *FindExportFormat(int code);
/// The format whose name equals \a name without regard to case, or nullptr.
const TExportFormatInfo *FindExportFormatByName(const QString &name);
/// Every registered format, by code.
std::vector<const TExportFormatInfo *> ExportFormats();

/// True when \a code is registered with \a flag.
bool ExportFormatHas(int code, TExportFormatFlag flag);

/// The program name of \a code's external tool; empty for a format without one.
QString ExportFormatToolProgram(int code);

/// A new options object of \a code (nullptr for an unregistered code); the caller owns it.
TDataWriterProperties *CreateExportOptions(int code, QObject *parent = nullptr);
