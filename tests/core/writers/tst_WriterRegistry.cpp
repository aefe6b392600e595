/*
 * Checks the rules of the export format registry: which registrations it refuses, and what a
 * repeated registration of a known code does. The registry is shared by the whole process, so the
 * first test confirms that refusals leave it as it was, and the second puts the format it replaced
 * back before it ends. Lookups by code and by name, and the options objects created for a code,
 * must all follow the current registration.
 */
#include "core/writers/CSVDataWriter.h"
#include "core/writers/WriterRegistry.h"
#include "tests/support/TestSupport.h"

#include <QMetaObject>

#include <gtest/gtest.h>


namespace {

// Gives a format that has an options class but no writer class set here. The cases below spoil one
// thing at a time.
TExportFormatInfo Format(int code, const char *name)
{
    TExportFormatInfo format;
    format.Code = code;
    format.Name = QString::fromLatin1(name);
    format.OptionsClass = &TCSVWriterProperties::staticMetaObject;
    return format;
}

} // namespace

TEST(WriterRegistry, RefusesBrokenRegistrationsAndKeepsTheRegisteredFormats)
{
    struct Case { TExportFormatInfo Format; const char *Message; };
    TExportFormatInfo noOptions = Format(900, "Foo");
    noOptions.OptionsClass = nullptr;
    TExportFormatInfo writerAsOptions = Format(900, "Foo");
    writerAsOptions.OptionsClass = &TCSVDataWriter::staticMetaObject;
    TExportFormatInfo optionsAsWriter = Format(900, "Foo");
    optionsAsWriter.WriterClass = &TCSVWriterProperties::staticMetaObject;
    const Case cases[] = {
        {Format(0, "Foo"), "Export format code 0 is out of range."},
        {Format(1000, "Foo"), "Export format code 1000 is out of range."},
        {Format(900, ""), "Export format 900 has no name."},
        {noOptions, "Export format 'Foo' has no options class."},
        {writerAsOptions, "Export format 'Foo' has no options class."},
        {optionsAsWriter, "The writer class of export format 'Foo' is not a data writer."},
        // Names are what projects store: a second code may not take one, in any case.
        {Format(900, "csv"), "Export format name 'csv' is registered for code 1 already."},
    };
    const size_t before = ExportFormats().size();
    for (const Case &c : cases) {
        EXPECT_EQ(testsupport::MessageOf<EWriterRegistryError>([&] { RegisterExportFormat(c.Format); }).toStdString(), c.Message);
        // Most cases use code 900, so finding it here would mean that a refused format was stored
        // all the same.
        EXPECT_EQ(FindExportFormat(900), nullptr);
    }
    EXPECT_EQ(ExportFormats().size(), before);
    // The refused "csv" for code 900 must not have taken the name away from its owner.
    EXPECT_EQ(FindExportFormatByName(QStringLiteral("CSV"))->Code, etCSV);
}

TEST(WriterRegistry, ALaterRegistrationOfACodeReplacesItAndOptionsFollowIt)
{
    // A writer area that arrives later registers its code again with its writer class.
    const TExportFormatInfo saved = *FindExportFormat(etText);
    // If the format had this writer class already, the checks below would pass without any
    // replacement.
    ASSERT_NE(saved.WriterClass, &TCSVDataWriter::staticMetaObject);
    TExportFormatInfo withWriter = saved;
    withWriter.WriterClass = &TCSVDataWriter::staticMetaObject;
    RegisterExportFormat(withWriter);
    EXPECT_EQ(FindExportFormat(etText)->WriterClass, &TCSVDataWriter::staticMetaObject);
    EXPECT_EQ(FindExportFormatByName(QStringLiteral("text"))->WriterClass,
              &TCSVDataWriter::staticMetaObject);
    // Registering a name again under its own code is no clash, unlike the "csv" case above.
    RegisterExportFormat(saved);
    EXPECT_EQ(FindExportFormat(etText)->WriterClass, saved.WriterClass);

    for (const TExportFormatInfo *format : ExportFormats()) {
        std::unique_ptr<TDataWriterProperties> options(CreateExportOptions(format->Code));
        ASSERT_NE(options, nullptr) << format->Name.toStdString();
        // Comparing the meta objects demands exactly the registered class, so an object of a
        // derived class would fail.
        EXPECT_EQ(options->metaObject(), format->OptionsClass) << format->Name.toStdString();
    }
    // A code without a format gives null, not an exception.
    EXPECT_EQ(CreateExportOptions(0), nullptr);
    EXPECT_EQ(CreateExportOptions(999), nullptr);
}
