#pragma once

// The contract every output-format writer fulfils: the property object with its value formats,
// the capability interfaces through which the engine and the wizard set file, splitting,
// caption and quoting options without knowing the concrete property class, and the writer base
// whose driver operations open, split and close output files around the format's own code.
//
// Ownership: a writer owns its property object; a property object owns its DataFormats and its
// capability holders. Interfaces never own: asking for one and dropping it frees nothing.
// Threads: each worker thread owns its writer; writers share only the file-open lock.
// Failures: EDataWriterError with a message naming the file; the format's own stream errors
// pass through unchanged.

#include "core/system/Persistent.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QDateTime;
class TCoreDataWriter;
class TDataSet;
class TField;
class TWorkingFolder;
struct TBcd;
struct TTimeStamp;

TW_DECLARE_EXCEPTION(EDataWriterError, Exception)

/// Identifies a capability interface. The text is the interface's fixed identifier, so a
/// new interface needs no central list: it only declares its own IID.
using TInterfaceId = const char *;

/// Common base of property objects and writers: a persistent object that answers interface
/// queries for what it or one of its owned parts implements. No reference counting.
class TUnknownBase : public TPersistent
{
    Q_OBJECT
public:
    explicit TUnknownBase(QObject *parent = nullptr);
    ~TUnknownBase() override;

    /// The implementation of interface \a iid, already converted to that interface's type
    /// (so the caller may static_cast the result to it), or nullptr when not offered. Not
    /// offering an interface is a normal answer, not an error.
    virtual void *QueryInterface(TInterfaceId iid) const;

protected:
    /// Answers queries for interface I with \a impl, an owned part of this object.
    template <class I> void Delegate(I *impl) { SetDelegate(I::IID, static_cast<void *>(impl)); }

private:
    void SetDelegate(TInterfaceId iid, void *impl);
    std::vector<std::pair<TInterfaceId, void *>> m_delegates;
};

/// The object's implementation of interface I, or nullptr. Works on null objects too.
template <class I> I *Supports(const TUnknownBase *object)
{
    return object ? static_cast<I *>(object->QueryInterface(I::IID)) : nullptr;
}

/// Value formats of a writer: separators, date/time formats, boolean and NULL texts.
/// Characters are published as QChar (the settings storage writes them as one-character text).
/// Defaults come from TFormatSettings::Default(), the process's locale-independent settings.
class TDataWriterFormats : public TPersistent
{
    Q_OBJECT
    Q_PROPERTY(QChar DecimalSeparator MEMBER DecimalSeparator)
    Q_PROPERTY(QChar DecimalThousandSeparator MEMBER DecimalThousandSeparator)
    Q_PROPERTY(QString DateFormat MEMBER DateFormat)
    Q_PROPERTY(QString TimeFormat MEMBER TimeFormat)
    Q_PROPERTY(QString DateTimeFormat MEMBER DateTimeFormat)
    Q_PROPERTY(QString CurrencyString MEMBER CurrencyString)
    Q_PROPERTY(QChar CurrencyDecimalSeparator MEMBER CurrencyDecimalSeparator)
    Q_PROPERTY(int CurrencyDigits MEMBER CurrencyDigits)
    Q_PROPERTY(QChar CurrencyThousandSeparator MEMBER CurrencyThousandSeparator)
    Q_PROPERTY(QString BooleanTrue MEMBER BooleanTrue)
    Q_PROPERTY(QString BooleanFalse MEMBER BooleanFalse)
    Q_PROPERTY(QString NullValue MEMBER NullValue)
public:
    Q_INVOKABLE explicit TDataWriterFormats(QObject *parent = nullptr);
    ~TDataWriterFormats() override;


    QChar DecimalSeparator;
    QChar DecimalThousandSeparator;
    QString DateFormat;
    QString TimeFormat;
    QString DateTimeFormat;
    QString CurrencyString;
    QChar CurrencyDecimalSeparator;
    int CurrencyDigits = 2;
    QChar CurrencyThousandSeparator;
    QString BooleanTrue;
    QString BooleanFalse;
    QString NullValue;
};

// ---- Capability interfaces (operations in their fixed order) ----

/// The writer writes to a named file.
class IFileWritable
{
public:
    static constexpr TInterfaceId IID = "{1532310A-7179-4579-B8D9-4D4DCBAB9D68}";
    virtual QString GetFileName() const = 0;
    virtual void SetFileName(const QString &value) = 0;
    virtual bool GetDropFileIsExist() const = 0;
    virtual void SetDropFileIsExist(bool value) = 0;
    /// True for formats that add to an existing file (a workbook sheet, a database table):
    /// then an existing target is neither refused nor deleted unless DropFileIsExist says so.
    virtual bool AcceptsExistingFile() const = 0;
    virtual bool GetDontCreateEmptyFiles() const = 0;
    virtual void SetDontCreateEmptyFiles(bool value) = 0;

protected:
    ~IFileWritable() = default;
};

/// The writer can split an object's output into numbered files.
class IMultipleFileWritable
{
public:
    static constexpr TInterfaceId IID = "{ED9DD328-6026-4BE1-AB24-96390FA88A67}";
    virtual int GetRecordsPerFile() const = 0;
    virtual bool GetUseMultipleFiles() const = 0;
    virtual void SetRecordsPerFile(int value) = 0;
    virtual void SetUseMultipleFiles(bool value) = 0;

protected:
    ~IMultipleFileWritable() = default;
};

/// The writer can write a caption line or row.
class ICaptionWritable
{
public:
    static constexpr TInterfaceId IID = "{EADF37DA-FAD0-4C89-B000-4F910631E0AF}";
    virtual bool GetWriteCaptions() const = 0;
    virtual void SetWriteCaptions(bool value) = 0;

protected:
    ~ICaptionWritable() = default;
};

/// Text output with captions and quoting of text values.
class ITextWritable
{
public:
    static constexpr TInterfaceId IID = "{11E64F3C-E06F-403D-9955-1F23614F8207}";
    virtual bool GetWriteCaptions() const = 0;
    virtual void SetWriteCaptions(bool value) = 0;
    virtual bool GetQuoteText() const = 0;
    virtual void SetQuoteText(bool value) = 0;
    virtual QChar GetQuoteChar() const = 0;
    virtual void SetQuoteChar(QChar value) = 0;

protected:
    ~ITextWritable() = default;
};

/// The writer can put several objects into one file (the engine's single-file mode): the
/// engine calls BeginSingleFile once before the first object and EndSingleFile once after the
/// last, whatever happened to the objects in between.
class ISingleFileWriter
{
public:
    static constexpr TInterfaceId IID = "{6F0C2B1E-3D5A-4E7B-9C84-2A1F5D7E9B30}";
    virtual void BeginSingleFile() = 0;
    /// \a complete: every object of the run was written whole; otherwise the file that held
    /// the file's name before the run stays as it was.
    virtual void EndSingleFile(bool complete) = 0;

protected:
    ~ISingleFileWriter() = default;
};

/// The writer puts each object into a named table (or sheet) of its file: the engine sets
/// the object's destination name and whether an existing table of that name is replaced.
class IDestTableWritable
{
public:
    static constexpr TInterfaceId IID = "{3B8E5C21-7A4D-4F6E-9D02-5C1A8B7E4F93}";
    virtual QString GetDestTableName() const = 0;
    virtual void SetDestTableName(const QString &value) = 0;
    virtual bool GetDropExistingDestTable() const = 0;
    virtual void SetDropExistingDestTable(bool value) = 0;

protected:
    ~IDestTableWritable() = default;
};

// ---- Holders: the persistent objects a property class owns and delegates an interface to ----

class TFileWritableImplClass : public TPersistent, public IFileWritable
{
    Q_OBJECT
    Q_PROPERTY(QString FileName READ GetFileName WRITE SetFileName)
    Q_PROPERTY(bool DropFileIsExist READ GetDropFileIsExist WRITE SetDropFileIsExist)
    Q_PROPERTY(bool DontCreateEmptyFiles READ GetDontCreateEmptyFiles
               WRITE SetDontCreateEmptyFiles)
public:
    Q_INVOKABLE explicit TFileWritableImplClass(QObject *parent = nullptr);
    ~TFileWritableImplClass() override;


    QString GetFileName() const override { return m_fileName; }
    void SetFileName(const QString &value) override { m_fileName = value; }
    bool GetDropFileIsExist() const override { return m_dropFileIsExist; }
    void SetDropFileIsExist(bool value) override { m_dropFileIsExist = value; }
    /// False here; holders of formats that add to existing files answer true.
    bool AcceptsExistingFile() const override;
    bool GetDontCreateEmptyFiles() const override { return m_dontCreateEmptyFiles; }
    void SetDontCreateEmptyFiles(bool value) override { m_dontCreateEmptyFiles = value; }

private:
    QString m_fileName;
    bool m_dropFileIsExist = false;
    bool m_dontCreateEmptyFiles = false;
};

class TMultipleFileWritableImplClass : public TPersistent, public IMultipleFileWritable
{
    Q_OBJECT
    Q_PROPERTY(int RecordsPerFile READ GetRecordsPerFile WRITE SetRecordsPerFile)
    Q_PROPERTY(bool UseMultipleFiles READ GetUseMultipleFiles WRITE SetUseMultipleFiles)
public:
    Q_INVOKABLE explicit TMultipleFileWritableImplClass(QObject *parent = nullptr);
    ~TMultipleFileWritableImplClass() override;


    int GetRecordsPerFile() const override { return m_recordsPerFile; }
    bool GetUseMultipleFiles() const override { return m_useMultipleFiles; }
    void SetRecordsPerFile(int value) override { m_recordsPerFile = value; }
    void SetUseMultipleFiles(bool value) override { m_useMultipleFiles = value; }

private:
    int m_recordsPerFile = 0;
    bool m_useMultipleFiles = false;
};

class TCaptionWritableImplClass : public TPersistent, public ICaptionWritable
{
    Q_OBJECT
    Q_PROPERTY(bool WriteCaptions READ GetWriteCaptions WRITE SetWriteCaptions)
public:
    Q_INVOKABLE explicit TCaptionWritableImplClass(QObject *parent = nullptr);
    ~TCaptionWritableImplClass() override;


    bool GetWriteCaptions() const override { return m_writeCaptions; }
    void SetWriteCaptions(bool value) override { m_writeCaptions = value; }

private:
    bool m_writeCaptions = false;
};

class TTextWritableImplClass : public TPersistent, public ITextWritable
{
    Q_OBJECT
    Q_PROPERTY(bool WriteCaptions READ GetWriteCaptions WRITE SetWriteCaptions)
    Q_PROPERTY(bool QuoteText READ GetQuoteText WRITE SetQuoteText)
    Q_PROPERTY(QChar QuoteChar READ GetQuoteChar WRITE SetQuoteChar)
public:
    Q_INVOKABLE explicit TTextWritableImplClass(QObject *parent = nullptr);
    ~TTextWritableImplClass() override;


    bool GetWriteCaptions() const override { return m_writeCaptions; }
    void SetWriteCaptions(bool value) override { m_writeCaptions = value; }
    bool GetQuoteText() const override { return m_quoteText; }
    void SetQuoteText(bool value) override { m_quoteText = value; }
    QChar GetQuoteChar() const override { return m_quoteChar; }
    void SetQuoteChar(QChar value) override { m_quoteChar = value; }

private:
    bool m_writeCaptions = false;
    bool m_quoteText = false;
    QChar m_quoteChar = QLatin1Char('"');
};

/// The values of one exported object that formats take besides the file options (and the
/// destination table of IDestTableWritable); the export worker fills them before each object
/// and hands them to SetObjectValues.
struct TWriterObjectValues
{
    QString TableName;             ///< the object's name (XML elements, BLOB file names)
    QString ExportDir;             ///< the object's folder, else the project's
    bool OverwriteFiles = false;   ///< the object's or the project's "drop existing files"
    QString FileTemplate;          ///< the project's BLOB file-name template
    bool UserDefinedWidths = false;
    struct TFieldWidth
    {
        QString FieldName;
        int TextStart = 0;
        int TextWidth = 0;
    };
    std::vector<TFieldWidth> FieldWidths;   ///< every field item of the object, in order
};

/// Base of every writer's property class. Subclasses create their holders in their
/// constructor (as children of this object), register each with Delegate(), publish the
/// holders and DataFormats as QObject-pointer properties where their format stores them, and
/// in Assign copy their own values first, then call this Assign.
class TDataWriterProperties : public TUnknownBase
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TDataWriterProperties(QObject *parent = nullptr);
    ~TDataWriterProperties() override;

    /// Owned; created with the object.
    TDataWriterFormats *DataFormats() const { return m_dataFormats; }
    /// Copies the values of \a value into the owned formats (the object stays the same).
    void SetDataFormats(TDataWriterFormats *value);

    /// When true the field text of a BLOB is its content, else empty. Not stored.
    bool ExportBlobContent = true;

    /// From another TDataWriterProperties: the published values of the class both share, the
    /// formats, ExportBlobContent and the values of every capability interface both objects
    /// offer; otherwise the generic assignment.
    void Assign(const TPersistent *source) override;

    /// Takes the per-object values the format uses; nothing in the base.
    virtual void SetObjectValues(const TWriterObjectValues &values);

private:
    TDataWriterFormats *m_dataFormats;
};

// ---- Date, time and number texts ----

/// The format settings of the process: names, separators and formats used by
/// FormatDateTimeText and as defaults of TDataWriterFormats. The system's texts do not follow
/// the host's locale: Default() holds fixed English names and ISO-like formats, so that output
/// is the same on every machine unless a project's settings say otherwise.
struct TFormatSettings
{
    QChar DecimalSeparator = QLatin1Char('.');
    QChar ThousandSeparator = QLatin1Char(',');
    QChar DateSeparator = QLatin1Char('-');
    QChar TimeSeparator = QLatin1Char(':');
    QString ShortDateFormat;
    QString LongDateFormat;
    QString ShortTimeFormat;
    QString LongTimeFormat;
    QString TimeAMString;
    QString TimePMString;
    QString CurrencyString;
    int CurrencyDecimals = 2;
    QString ShortMonthNames[12];
    QString LongMonthNames[12];
    QString ShortDayNames[7];   ///< Sunday first
    QString LongDayNames[7];

    /// The process-wide settings (see above).
    static const TFormatSettings &Default();
};

/// A date-time format read once into a list of parts, for writing many values with one
/// format: per value only the numbers and names are written. The text is the one
/// FormatDateTimeText gives for the same format and settings (the settings are copied).
class TDateTimeFormat
{
public:
    TDateTimeFormat();
    TDateTimeFormat(const QString &format, const TFormatSettings &settings);
    ~TDateTimeFormat();
    TDateTimeFormat(const TDateTimeFormat &);
    TDateTimeFormat &operator=(const TDateTimeFormat &);

    /// The format text this was made from.
    const QString &Format() const { return m_format; }
    /// Appends the text of \a value to \a out.
    void AppendTo(const QDateTime &value, QString &out) const;
    /// The same from a data set's parts (no calendar arithmetic unless a day name is written);
    /// "z" and "zzz" write the milliseconds cut from its microseconds.
    void AppendTo(const TTimeStamp &value, QString &out) const;
    /// The same as UTF-8.
    void AppendTo(const TTimeStamp &value, QByteArray &utf8) const;
    /// The same written at \a utf8, which has room for MaxUtf8Chars() bytes; returns the end.
    char *AppendTo(const TTimeStamp &value, char *utf8) const;
    /// The most bytes the UTF-8 text of one value takes.
    int MaxUtf8Chars() const { return m_maxUtf8; }
    /// Whether the text of some value may hold \a c (digits and '-' always may).
    bool MayWrite(QChar c) const;
    QString Text(const QDateTime &value) const;

private:
    struct TPart;
    struct TFixedSlot;
    struct TChars;
    struct TUtf8Chars;
    template <class TSink>
    void Write(const TTimeStamp &value, TSink &out) const;
    /// Writes \a value from the fixed-width template (see PlanFixed); nullptr when a part of
    /// the value does not fit its width.
    char *WriteFixed(const TTimeStamp &value, char *utf8) const;
    void PlanFixed();
    void Compile(const QString &f, int level);
    /// Adds the part(s) of the run of \a count equal specifier letters \a token at f[i];
    /// returns how many characters of \a f it took.
    int CompileToken(const QString &f, int i, QChar token, int count, int level);
    int CompileAmPm(QStringView rest);
    void CompileShortDateLongTime(int level);
    void AddPart(int kind, int digits = 0);
    void AddLiteral(QStringView text);

    QString m_format;
    TFormatSettings m_settings;
    std::vector<TPart> m_parts;
    size_t m_mergeFloor = 0;   ///< literals before this part index are never extended
    std::vector<QByteArray> m_names;   ///< UTF-8 of the month and day names, in that order
    int m_maxUtf8 = 0;
    /// Formats whose every part has one width ("yyyy-mm-dd hh:nn:ss"): the text of a value is
    /// this template with the numbers written over its zeros.
    QByteArray m_fixedTemplate;
    std::vector<TFixedSlot> m_fixedSlots;
    bool m_fixed = false;
    bool m_fixedAscii = false;
};

/// Formats \a value with the system's date-time specifiers (d, dd, ddd, dddd, ddddd, dddddd,
/// m, mm, mmm, mmmm, yy, yyyy, h, hh, n, nn, s, ss, z, zzz, c, t, tt, am/pm, a/p, ampm, /, :,
/// quoted literals); m after an hour specifier means minutes. Every capital T of the format
/// is written as a literal T. Uses the process's settings, not a writer's.
QString FormatDateTimeText(const QString &format, const QDateTime &value);
/// The same with explicit settings.
QString FormatDateTimeText(const QString &format, const QDateTime &value,
                           const TFormatSettings &settings);

/// Exact decimal as text with \a decimalSeparator: leading zeros dropped, trailing fraction
/// zeros dropped when there is an integer part, "-0" written as "0". Raises EDataWriterError
/// "BCD overflow" for a precision of 0 or above 64.
QString BcdToText(const TBcd &value, QChar decimalSeparator);
/// The same appended to \a out (no allocation once \a out is large enough).
void AppendBcdText(const TBcd &value, QChar decimalSeparator, QString &out);
/// The same as UTF-8.
void AppendBcdText(const TBcd &value, QChar decimalSeparator, QByteArray &utf8);

/// General number format with 15 significant digits, no thousand separators.
QString FloatToText(double value, QChar decimalSeparator);
/// The same appended to \a out.
void AppendFloatText(double value, QChar decimalSeparator, QString &out);
/// The same as UTF-8.
void AppendFloatText(double value, QChar decimalSeparator, QByteArray &utf8);

/// Whether GetFieldText encloses the values of \a field in the quote character when quoting
/// is on (every text-like type); numbers, booleans, dates and times come back unquoted.
bool FieldTextIsQuoted(const TField *field);
/// True for fields whose values are bytes rather than text (BLOB, binary, OLE, graphic).
bool IsBinaryField(const TField *field);
/// Why \a fileName cannot name an output file: it holds a control character (a line break, a
/// tab), as no output file name may ("The file name '...' holds a control character (code
/// 10)."); empty when it can.
QString OutputFileNameProblemText(const QString &fileName);

// ---- The writer ----

/// Callback a self-driven writer calls once per record it wrote, with the exporter it was
/// given; setting \a abort to true stops the writer's loop.
using TSelfDrivenStep = void (*)(TPersistent *exporter, bool &abort);

/// Base of every data writer. The record driver calls only the driver operations
/// (BeginWrite ... RunSelfDriven); formats override the virtual operations.
class TCoreDataWriter : public TUnknownBase
{
    Q_OBJECT
public:
    explicit TCoreDataWriter(QObject *parent = nullptr);
    ~TCoreDataWriter() override;

    /// The owned property object of the writer's property class (created on first use, as
    /// the class's CreateProperties cannot run inside the base constructor).
    TDataWriterProperties *Properties();

    const TFormatSettings &FormatSettings() const { return m_formatSettings; }
    int FileIndex() const { return m_fileIndex; }
    int RecordCount() const { return m_recordCount; }
    int SplitSize() const { return m_splitSize; }
    bool FileExisted() const { return m_fileExisted; }
    /// The target of the current output file (what messages and OnNewFile name).
    const QString &CurrentFileName() const { return m_currentFileName; }
    /// Where the current output file is written until its object completes (what OpenFile
    /// was given): a file of that name in the target's working folder, or the target itself
    /// for a writer that replaces its file itself.
    const QString &WorkFileName() const { return m_workFileName; }
    /// Where a writer makes its scratch files for the current output file: the working folder
    /// (so that a killed run's scratch goes with the folder), else the temporary folder. Name
    /// them "~tarnwick-..." so that they are never committed.
    QString ScratchFolder() const;

    /// Called after each output file was opened, still under the file-open lock.
    std::function<void(TCoreDataWriter *sender, const QString &fileName)> OnNewFile;
    /// Called with a warning about the current object (a value the format cannot hold whole);
    /// the export goes on.
    std::function<void(TCoreDataWriter *sender, const QString &text)> OnWarning;

    /// How GetFieldText writes the bytes of a binary value: text cannot carry raw bytes, so
    /// they come as hexadecimal digits (the default) or base64. Writers that copy bytes as
    /// they are read TField::AsBytes themselves.
    enum TBinaryText { btHex, btBase64 };

    // Driver operations.
    void BeginWrite(TDataSet *dataSet);
    void OpenNextFile(TDataSet *dataSet);
    void WriteNextRecord(TDataSet *dataSet);
    /// Closes the current part of a split object and commits it (EndWrite closes the last
    /// part, committed only when the object completed).
    void CloseOutputFile();
    void EndWrite();
    void CompleteWrite();
    void RunSelfDriven(TSelfDrivenStep step, TPersistent *exporter);
    /// For an object whose data set is empty, which gets no file: the files an earlier run
    /// left under the object's (first) output file name, the target and its companions
    /// (CompanionFiles) that exist as regular files, the target first. With \a remove they are
    /// deleted in that order (EDataWriterError "Unable to delete the file '%1'. %2" when one
    /// cannot be). None for a writer without IFileWritable.
    QStringList EarlierFiles(bool remove);

    /// Text of the current value of \a field by its data type; a NULL of any type, a memo's
    /// included, is the NULL text of the data formats. Binary values come as the hexadecimal
    /// or base64 text of their bytes (BinaryText).
    virtual void GetFieldText(TField *field, QString &text);
    /// Room PutFieldUtf8 needs.
    static constexpr int FieldUtf8Room = 256;
    /// The text GetFieldText gives for a number, a date or a time that is not NULL, written
    /// as UTF-8 at \a utf8 (room for FieldUtf8Room bytes) without a QString between; returns
    /// the end. nullptr (nothing written) for other types and for a date format whose text
    /// may not fit: those take GetFieldText.
    char *PutFieldUtf8(TField *field, char *utf8);
    /// The text GetFieldText gives for \a field, as UTF-8: a number's or date's made at
    /// \a room (FieldUtf8Room bytes), a text's viewed where the data set holds it as UTF-8
    /// (unless this writer quotes texts), the rest made by GetFieldText. Valid until the next
    /// call or the next row. For a writer that does not change GetFieldText.
    QByteArrayView FieldUtf8(TField *field, char *room);

    virtual bool IsSelfDriven() const;
    /// True for a writer whose output keeps an object without rows (the table of a database
    /// file): the engine runs it for an empty result too. False in this base: an empty result
    /// writes nothing.
    virtual bool WritesEmptyObjects() const;
    /// The files this writer writes beside \a target that belong to it under the current
    /// options (a DBF table's memo, an XML document's schema); none in this base.
    virtual QStringList CompanionFiles(const QString &target);

protected:
    virtual TDataWriterProperties *CreateProperties();
    virtual void OpenFile(const QString &fileName, TDataSet *dataSet) = 0;
    /// Must do nothing when no file is open: EndWrite also runs after a failed BeginWrite.
    virtual void CloseFile() = 0;
    virtual void BeginExport(TDataSet *dataSet);
    virtual void EndExport();
    virtual void Completed();
    virtual void WriteRecord(TDataSet *dataSet) = 0;
    virtual void ExportSelfDriven(TSelfDrivenStep step, TPersistent *exporter);
    /// Drops the output file of an object that wrote no record when DontCreateEmptyFiles is
    /// set (the file is not committed; an existing target it was to replace is deleted).
    virtual void DeleteEmptyFile();
    /// True for a writer that builds its file aside and replaces an existing one only when
    /// an object is complete: OpenNextFile then leaves an existing file alone even with
    /// DropFileIsExist, opens no working folder, and the writer itself honours that flag.
    virtual bool ReplacesFileItself() const;

    /// Wraps \a text in the quote character with inner quote characters doubled.
    static QString QuotedText(const QString &text, QChar quoteChar);
    /// Reports a warning through OnWarning.
    void Warn(const QString &text);

    /// Set by a writer's constructor.
    TBinaryText BinaryText = btHex;

private:
    /// \a slot compiled for \a format; compiled again only when the format text changed
    /// (an implicitly shared copy is kept, so the same data means the same text).
    static const TDateTimeFormat &PreparedFormat(TDateTimeFormat &slot, const QString &format);

    TDateTimeFormat m_dateFormat;
    TDateTimeFormat m_timeFormat;
    TDateTimeFormat m_dateTimeFormat;
    QString m_quoteBuffer;
    QString m_fieldText;          ///< of FieldUtf8
    QByteArray m_fieldUtf8;
    QString m_nullText;           ///< the NULL text m_nullUtf8 was made of
    QByteArray m_nullUtf8;
    TDataWriterProperties *m_properties = nullptr;
    const ITextWritable *m_textWritable = nullptr;   ///< resolved once with the properties
    TFormatSettings m_formatSettings;
    /// Closes the current output file and commits it (\a commit) or discards it.
    void FinishOutputFile(bool commit);
    /// The name of output file \a index of the current object (numbered when it is split).
    QString OutputFileName(const IFileWritable *file, int index);
    /// Rethrows the exception being handled with the working folder's paths in its message
    /// replaced by the target's folder.
    [[noreturn]] void RethrowForTarget() const;

    int m_fileIndex = 0;
    int m_recordCount = 0;
    int m_splitSize = 0;
    bool m_fileOpened = false;
    bool m_fileExisted = false;
    bool m_dropTarget = false;       ///< the target existed and is to be replaced
    bool m_dropEmpty = false;        ///< DeleteEmptyFile decided against the file
    bool m_objectComplete = false;   ///< CompleteWrite ran for the current object
    QString m_currentFileName;
    QString m_workFileName;
    std::unique_ptr<TWorkingFolder> m_working;
};

/// Creates a writer of class \a writerClass (a TCoreDataWriter subclass whose constructor
/// taking a QObject parent is Q_INVOKABLE). Raises EDataWriterError for any other class.
TCoreDataWriter *CreateDataWriter(const QMetaObject &writerClass, QObject *parent = nullptr);
