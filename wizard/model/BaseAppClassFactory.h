#pragma once

// The application class factory: makes the project objects and project descriptors of a
// program, so that the wizard's base form and the project dialogs never name the project
// class. The caller owns what it gets.

#include <memory>

class TBaseProject;
class TBaseProjectDescriptor;

class TBaseAppClassFactory
{
public:
    virtual ~TBaseAppClassFactory() = default;
    /// A new, empty project object.
    virtual std::unique_ptr<TBaseProject> CreateProject() const = 0;
    virtual std::unique_ptr<TBaseProjectDescriptor> CreateProjectDescriptor() const = 0;
};
