/*
 * Hands the parent on to the XML storage base and adds no state of its own.
 */
#include "core/project/BaseProject.h"

TBaseProject::TBaseProject(QObject *parent) : TXMLStorage(parent) {}

TBaseProject::~TBaseProject() = default;
