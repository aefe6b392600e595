/*
 * Gives names to the 16-bit type numbers that open each record of the stream, so that reading and
 * writing code can share one set of constants.
 */
#pragma once

// Record types of the BIFF8 "Workbook" stream that the writer writes and the reader reads.

#include <QtGlobal>

namespace Xls {

// The values are the file's own and must stay as they are; the list is sorted by name, not by
// value. With the fixed type quint16 a number without a name here still fits. A record's type is
// stored low byte first, so rtBOF (0x0809) is the bytes 09 08.
enum TRecordType : quint16 {
    rtBOF = 0x0809, rtBlank = 0x0201, rtBoolErr = 0x0205, rtBottomMargin = 0x0029,
    rtBoundSheet = 0x0085, rtColInfo = 0x007D, rtContinue = 0x003C, rtDSF = 0x0161,
    rtDateMode = 0x0022, rtDefaultRowHeight = 0x0225, rtDimensions = 0x0200, rtEOF = 0x000A,
    rtExcel9File = 0x01C0, rtExtSST = 0x00FF, rtExternName = 0x0023, rtExternSheet = 0x0017,
    rtFilePass = 0x002F, rtFont = 0x0031, rtFooter = 0x0015, rtFormat = 0x041E, rtFormula = 0x0006,
    rtGuts = 0x0080, rtHCenter = 0x0083, rtHLink = 0x01B8, rtHPageBreaks = 0x001B,
    rtHeader = 0x0014, rtHideObj = 0x008D, rtIndex = 0x020B, rtInterfaceEnd = 0x00E2,
    rtInterfaceHdr = 0x00E1, rtLabel = 0x0204, rtLabelSST = 0x00FD, rtLeftMargin = 0x0026,
    rtMMS = 0x00C1, rtMergedCells = 0x00E5, rtMulBlank = 0x00BE, rtMulRK = 0x00BD, rtName = 0x0018,
    rtNumber = 0x0203, rtPane = 0x0041, rtPrintGridLines = 0x002B, rtPrintHeaders = 0x002A,
    rtProtect = 0x0012, rtRK = 0x027E, rtRightMargin = 0x0027, rtRow = 0x0208, rtSST = 0x00FC,
    rtSetup = 0x00A1, rtShrFmla = 0x04BC, rtString = 0x0207, rtStyle = 0x0293, rtSupBook = 0x01AE,
    rtTabId = 0x013D, rtTopMargin = 0x0028, rtVCenter = 0x0084, rtVPageBreaks = 0x001A,
    rtWindow1 = 0x003D, rtWindow2 = 0x023E, rtWindowProtect = 0x0019, rtWsBool = 0x0081,
    rtXF = 0x00E0
};

} // namespace Xls
