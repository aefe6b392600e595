#pragma once

#include "core/storage/XMLStorage.h"

/// A project that stores itself as storage XML and can tell whether it is complete enough
/// to run.
class TBaseProject : public TXMLStorage
{
    Q_OBJECT
public:
    explicit TBaseProject(QObject *parent = nullptr);
    ~TBaseProject() override;

    virtual bool IsValid() const = 0;
    /// What makes the loaded project unusable, as the runs word it; empty when nothing does.
    virtual QString ProblemText() const { return QString(); }
    /// IsValid and ProblemText for an editor (the wizard): what the editor lets the user set
    /// on its pages does not keep the project from opening there.
    virtual bool IsValidForEditing() const { return IsValid(); }
    virtual QString EditingProblemText() const { return ProblemText(); }
};
