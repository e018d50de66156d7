// Result codes, message numbers, states and flags of the telephony line
// interface. The values are those the line manager has always used: its
// error texts and handlers are keyed on them, so they stay as they are.
#pragma once

#include <cstdint>

namespace platform::telephony {

// ---- results (negative; a positive result is an asynchronous request id) ----
inline constexpr int32_t LINEERR_ALLOCATED = int32_t(0x80000001u);
// Device ids are indexes into the list built at initialisation: with two devices, 0 and 1 pass and
// 2 gets this.
inline constexpr int32_t LINEERR_BADDEVICEID = int32_t(0x80000002u);
// A line carries one call at a time, so a second MakeCall gets this until the first call has been
// deallocated.
inline constexpr int32_t LINEERR_CALLUNAVAIL = int32_t(0x80000005u);
inline constexpr int32_t LINEERR_DIALBILLING = int32_t(0x80000008u);
inline constexpr int32_t LINEERR_DIALDIALTONE = int32_t(0x80000009u);
inline constexpr int32_t LINEERR_DIALPROMPT = int32_t(0x8000000Au);
inline constexpr int32_t LINEERR_DIALQUIET = int32_t(0x8000000Bu);
// Given when the offered range leaves out LINE_API_VERSION, and by the capability queries for any
// version but exactly that one.
inline constexpr int32_t LINEERR_INCOMPATIBLEAPIVERSION = int32_t(0x8000000Cu);
inline constexpr int32_t LINEERR_INIFILECORRUPT = int32_t(0x8000000Eu);
// Covers two cases: a character the dial string cannot hold, and an address id other than 0.
inline constexpr int32_t LINEERR_INVALADDRESS = int32_t(0x80000010u);
inline constexpr int32_t LINEERR_INVALAPPHANDLE = int32_t(0x80000014u);
// Also the answer for a call whose request has not succeeded yet, since its handle does not count
// before that.
inline constexpr int32_t LINEERR_INVALCALLHANDLE = int32_t(0x80000018u);
inline constexpr int32_t LINEERR_INVALCALLSELECT = int32_t(0x8000001Bu);
inline constexpr int32_t LINEERR_INVALCALLSTATE = int32_t(0x8000001Cu);
inline constexpr int32_t LINEERR_INVALCARD = int32_t(0x8000001Eu);
inline constexpr int32_t LINEERR_INVALDEVICECLASS = int32_t(0x80000023u);
inline constexpr int32_t LINEERR_INVALLINEHANDLE = int32_t(0x8000002Bu);
inline constexpr int32_t LINEERR_INVALLINESTATE = int32_t(0x8000002Cu);
inline constexpr int32_t LINEERR_INVALLOCATION = int32_t(0x8000002Du);
inline constexpr int32_t LINEERR_INVALMEDIAMODE = int32_t(0x8000002Fu);
inline constexpr int32_t LINEERR_NODEVICE = int32_t(0x80000042u);
inline constexpr int32_t LINEERR_NODRIVER = int32_t(0x80000043u);
inline constexpr int32_t LINEERR_NOMEM = int32_t(0x80000044u);
// Can be returned at once or arrive later in a LINE_REPLY, for instance when the modem leaves the
// initialisation command unanswered.
inline constexpr int32_t LINEERR_OPERATIONFAILED = int32_t(0x80000048u);
// Arrives in the LINE_REPLY to MakeCall when the modem answers ERROR to the initialisation
// command.
inline constexpr int32_t LINEERR_OPERATIONUNAVAIL = int32_t(0x80000049u);
inline constexpr int32_t LINEERR_RESOURCEUNAVAIL = int32_t(0x8000004Bu);
inline constexpr int32_t LINEERR_UNINITIALIZED = int32_t(0x80000050u);
inline constexpr int32_t LINEERR_REINIT = int32_t(0x80000052u);
inline constexpr int32_t LINEERR_NOMULTIPLEINSTANCE = int32_t(0x80000056u);

// ---- the one interface version spoken ----
inline constexpr uint32_t LINE_API_VERSION = 0x10004;

// ---- messages delivered to the line callback ----
inline constexpr uint32_t LINE_CALLSTATE = 2;
// Posted with the line handle in the device argument when the serial device goes away; the line
// entry itself stays until Close.
inline constexpr uint32_t LINE_CLOSE = 3;
inline constexpr uint32_t LINE_LINEDEVSTATE = 8;
// The first value is the request id and the second the result widened as unsigned 32 bits, so cast
// it back to int32_t before testing for a negative code.
inline constexpr uint32_t LINE_REPLY = 12;
inline constexpr uint32_t LINE_CREATE = 19;

// ---- call states ----
inline constexpr uint32_t LINECALLSTATE_IDLE = 0x1;
inline constexpr uint32_t LINECALLSTATE_DIALTONE = 0x8;
inline constexpr uint32_t LINECALLSTATE_DIALING = 0x10;
inline constexpr uint32_t LINECALLSTATE_RINGBACK = 0x20;
inline constexpr uint32_t LINECALLSTATE_BUSY = 0x40;
inline constexpr uint32_t LINECALLSTATE_SPECIALINFO = 0x80;
inline constexpr uint32_t LINECALLSTATE_CONNECTED = 0x100;
// Queued directly behind DIALING as soon as the dial command has been written, without waiting for
// the modem.
inline constexpr uint32_t LINECALLSTATE_PROCEEDING = 0x200;
inline constexpr uint32_t LINECALLSTATE_DISCONNECTED = 0x4000;

// ---- why a call was disconnected (second value of LINE_CALLSTATE DISCONNECTED) ----
inline constexpr uint32_t LINEDISCONNECTMODE_NORMAL = 0x1;
// Used when CONNECT comes without a carrier, and when the modem answers ERROR to the dial command.
inline constexpr uint32_t LINEDISCONNECTMODE_UNKNOWN = 0x2;
inline constexpr uint32_t LINEDISCONNECTMODE_REJECT = 0x4;
inline constexpr uint32_t LINEDISCONNECTMODE_PICKUP = 0x8;
inline constexpr uint32_t LINEDISCONNECTMODE_FORWARDED = 0x10;
inline constexpr uint32_t LINEDISCONNECTMODE_BUSY = 0x20;
// NO ANSWER and NO CARRIER while dialling both map to this, as does a partial dial that runs out
// of time.
inline constexpr uint32_t LINEDISCONNECTMODE_NOANSWER = 0x40;
inline constexpr uint32_t LINEDISCONNECTMODE_BADADDRESS = 0x80;
inline constexpr uint32_t LINEDISCONNECTMODE_UNREACHABLE = 0x100;
inline constexpr uint32_t LINEDISCONNECTMODE_CONGESTION = 0x200;
inline constexpr uint32_t LINEDISCONNECTMODE_INCOMPATIBLE = 0x400;
inline constexpr uint32_t LINEDISCONNECTMODE_UNAVAIL = 0x800;
inline constexpr uint32_t LINEDISCONNECTMODE_NODIALTONE = 0x1000;

inline constexpr uint32_t LINEBUSYMODE_STATION = 0x1;
inline constexpr uint32_t LINECONNECTEDMODE_ACTIVE = 0x1;

// ---- call privileges (third value of LINE_CALLSTATE; also lineOpen's privileges) ----
inline constexpr uint32_t LINECALLPRIVILEGE_NONE = 0x1;
inline constexpr uint32_t LINECALLPRIVILEGE_MONITOR = 0x2;
inline constexpr uint32_t LINECALLPRIVILEGE_OWNER = 0x4;

// ---- line device states (first value of LINE_LINEDEVSTATE) ----
inline constexpr uint32_t LINEDEVSTATE_RINGING = 0x2;
inline constexpr uint32_t LINEDEVSTATE_DISCONNECTED = 0x8;
inline constexpr uint32_t LINEDEVSTATE_OUTOFSERVICE = 0x80;
inline constexpr uint32_t LINEDEVSTATE_MAINTENANCE = 0x100;
inline constexpr uint32_t LINEDEVSTATE_REINIT = 0x40000;
inline constexpr uint32_t LINEDEVSTATE_TRANSLATECHANGE = 0x400000;
inline constexpr uint32_t LINEDEVSTATE_REMOVED = 0x1000000;

// ---- capabilities and features ----
inline constexpr uint32_t LINEMEDIAMODE_DATAMODEM = 0x10;
inline constexpr uint32_t LINEFEATURE_MAKECALL = 0x8;
// Offered while the line holds no call; a call that has ended still blocks it until it is
// deallocated.
inline constexpr uint32_t LINEADDRFEATURE_MAKECALL = 0x2;
inline constexpr uint32_t LINEADDRCAPFLAGS_PARTIALDIAL = 0x10000;
// Set while a partly dialled call waits for the rest of its number.
inline constexpr uint32_t LINECALLFEATURE_DIAL = 0x40;
inline constexpr uint32_t LINECALLFEATURE_DROP = 0x100;

inline constexpr uint32_t LINECALLSELECT_LINE = 0x1;
// Selects by call handle and yields a descriptor, where LINECALLSELECT_LINE yields names.
inline constexpr uint32_t LINECALLSELECT_CALL = 0x4;

inline constexpr uint32_t LINEBEARERMODE_VOICE = 0x1;
inline constexpr uint32_t LINECALLPARAMFLAGS_IDLE = 0x2;
inline constexpr uint32_t LINEADDRESSMODE_ADDRESSID = 0x1;

} // namespace platform::telephony
