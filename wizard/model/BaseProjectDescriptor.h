#pragma once

// Project summaries: a project descriptor writes the short description of a project (where
// the data comes from, the format and target, the objects, the threads) as headers and
// lines into a summary writer: the wizard's Summary page, the recent-projects preview, a
// test's recorder. Descriptors hold no state.

#include <QString>

class TBaseProject;

/// Receives a summary: headers and the lines below them.
class IProjectSummaryWriter
{
public:
    virtual ~IProjectSummaryWriter() = default;
    virtual void AddHeader(const QString &text) = 0;
    virtual void AddLine(const QString &text) = 0;
};

class TBaseProjectDescriptor
{
public:
    virtual ~TBaseProjectDescriptor() = default;
    /// Writes the summary of \a project through \a writer.
    virtual void Describe(const TBaseProject *project, IProjectSummaryWriter &writer) const = 0;
};
