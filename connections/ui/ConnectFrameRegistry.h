#pragma once

// The connection-frame registry: connection kind -> the frame class that edits its settings.
// The universal frame (UniConnectFm) shows one page per frame, in the order the frames were
// registered; kinds registered with one page name share its frame (the two ODBC kinds), which
// is told the kind to show (TBaseConnectFrame::SelectConnectionKind). The wizard and every
// other program that shows connection frames call RegisterAllConnectFrames() once at start,
// before they make a universal frame.
//
// How to add a frame: a TBaseConnectFrame of the kind in connections/ui/, one line in
// RegisterAllConnectFrames() (ConnectFrameRegistry.cpp). Its kind registers in
// connections/SourceDatabaseRegistry.h.

#include <QString>

#include <vector>

class TBaseConnectFrame;

/// Makes a new frame of one class, without a parent.
using TConnectFrameFactory = TBaseConnectFrame *(*)();

/// The factory of frame class \a F.
template <class F>
TBaseConnectFrame *NewConnectFrame()
{
    return new F;
}

/// The frame of one connection kind.
struct TConnectFrameKind
{
    int Kind = -1;        ///< the connection kind (TConnectionKind or a code of its own)
    QString PageName;     ///< the object name of its page ("tsSourceDatabaseMySQL")
    TConnectFrameFactory Create = nullptr;
    bool Grouped = false;       ///< the frame sits in a " Source Database " group box
    bool DefaultPage = false;   ///< the page a new universal frame shows
};

/// Adds \a frame, or replaces the record of its kind (keeping its place); a record without a
/// page name or factory is ignored.
void RegisterConnectFrame(const TConnectFrameKind &frame);
/// The record of \a kind, or nullptr.
const TConnectFrameKind *FindConnectFrame(int kind);
/// Every record, in the order of registration.
const std::vector<TConnectFrameKind> &ConnectFrames();

/// The one list of connection frames; a second call changes nothing.
void RegisterAllConnectFrames();
