/*
 * Contract of the desktop call-control library libDESKSrvr.so.
 *
 * The agent loads the library (beside its executable first, then the system
 * search path), looks up the twelve functions below by these undecorated
 * names in the order they are declared, and calls them only from its main
 * thread. It uses no result. Records are packed: every offset is fixed and
 * shared with the library.
 */
#ifndef VESTA_DESKSRVR_H
#define VESTA_DESKSRVR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DESKSRVR_LIBRARY_NAME "libDESKSrvr.so"
/* Window message the library posts to the window given to DESK_Init. */
#define DESK_COMMAND_MESSAGE 0x8191u

#if defined(__GNUC__)
#define DESKSRVR_EXPORT __attribute__((visibility("default")))
#else
#define DESKSRVR_EXPORT
#endif

#pragma pack(push, 1)

/* Operator command record, filled by DESK_GetCommand (88 bytes). */
typedef struct TStates {
  uint8_t Command;     /* 0: command code 0 to 9 */
  uint8_t Param1;      /* 1: command 6, first parameter */
  uint8_t Unused2;     /* 2 */
  uint8_t Param2;      /* 3: command 6, second parameter */
  uint8_t Port;        /* 4: the port the command applies to */
  uint8_t Unused5[3];  /* 5 */
  /* 8: command 4 the number to dial (zero-ended when shorter than 48);
   * commands 5 and 8 an index in byte 8; command 6 two length-prefixed
   * fields whose length bytes count themselves. */
  uint8_t Data[48];
  uint8_t Unused56[32]; /* 56 */
} TStates;

/* One port state as the port state table holds it (4 bytes). */
typedef struct TStavLinek {
  uint8_t State;      /* 0 */
  uint8_t Info[2];    /* 1: passed on unread */
  uint8_t Flags;      /* 3: bit 0 = caller (CLIP) data available */
} TStavLinek;

#define DESK_FLAG_CLIP 0x01u

/* The exchange's information record as the agent holds it (7 bytes);
 * byte 2 is the port base, byte 3 the number of Personal records. */
typedef struct TInfo {
  uint8_t Bytes[7];
} TInfo;

/* The exchange's port structure, structure 40 (144 bytes). */
typedef struct TPortStruct {
  uint8_t Bytes[144];
} TPortStruct;

/* Queue data as the exchange sent it (answer to command 33 from its byte 1),
 * zero-filled to a fixed size so the library never reads past it. */
#define DESK_FRONT_SIZE 512
typedef struct TFront {
  uint8_t Bytes[DESK_FRONT_SIZE];
} TFront;

/* The short-number memory: 66 blocks of 236 bytes. */
#define DESK_SHORTMEM_SIZE (66 * 236)
/* Personal records: 30 records of 32 pointers into the short-number memory,
 * each a 16-bit word stored big-endian, as the exchange sends it. */
#define DESK_PERSONAL_RECORDS 30
#define DESK_PERSONAL_POINTERS 32

/* Rectangle passed by value to DESK_Users. */
typedef struct TRect {
  int32_t Left;
  int32_t Top;
  int32_t Right;
  int32_t Bottom;
} TRect;


/* The agent's language texts ("number=text" lines) handed to DESK_Users. */
typedef struct TDeskTextList {
  int32_t Count;
  const char* const* Lines;
} TDeskTextList;

#pragma pack(pop)

/* The window given to DESK_Init. There are no window handles to post to,
 * so the agent hands the library this record instead; the agent owns it
 * and keeps it unchanged from DESK_Init until DESK_DeInit returns. Unlike
 * the records above it is not packed: it holds pointers, aligned as such.
 *
 * Post(Window, message, wParam, lParam) may be called from any thread; the
 * message reaches the agent's main thread later, through its window's
 * message map, in posting order. For an operator command the library posts
 * DESK_COMMAND_MESSAGE with wParam 0 and, in lParam, the parameter the
 * agent then hands back to DESK_GetCommand. After DESK_DeInit the library
 * calls Post no more. */
typedef void (*DESK_Post_t)(void* window, unsigned int message, intptr_t wParam, intptr_t lParam);
typedef struct TDeskWindow {
  DESK_Post_t Post;
  void* Window;
} TDeskWindow;

/* The panel's own words. The agent's language texts ("number=text", the
 * same list DESK_Users gets) hold them under these numbers; a number the
 * list lacks, or holds empty, leaves the panel's English word. */
#define DESK_TEXT_NUMBERS(X)                                            \
  X(DESK_TEXT_PANEL_TITLE, 170)    /* the panel window's title */       \
  X(DESK_TEXT_PORT, 171)           /* column: port number */            \
  X(DESK_TEXT_STATE, 172)          /* column: port state */             \
  X(DESK_TEXT_CALLER, 173)         /* column: caller's number */        \
  X(DESK_TEXT_FOR, 174)            /* column: how long the state lasts */ \
  X(DESK_TEXT_QUEUE, 175)          /* the call queue's frame */         \
  X(DESK_TEXT_TAKE_NEXT, 176)      /* button, '&' marks the key */      \
  X(DESK_TEXT_TAKE_THIS, 177)      /* button */                         \
  X(DESK_TEXT_SHORTS, 178)         /* page: short numbers */            \
  X(DESK_TEXT_NAME, 179)           /* column: short number's name */    \
  X(DESK_TEXT_NUMBER, 180)         /* column: a number; dial field hint */ \
  X(DESK_TEXT_EXTENSIONS, 181)     /* page: the mailbox numbers */      \
  X(DESK_TEXT_BILLING, 182)        /* page: billing lines */            \
  X(DESK_TEXT_COMMANDS, 183)       /* the commands' frame */            \
  X(DESK_TEXT_OPERATOR_PORT, 184)                                       \
  X(DESK_TEXT_SPEAKER, 185)        /* buttons of the command codes 0-9 */ \
  X(DESK_TEXT_MIC, 186)                                                 \
  X(DESK_TEXT_VOLUME_UP, 187)                                           \
  X(DESK_TEXT_VOLUME_DOWN, 188)                                         \
  X(DESK_TEXT_DIAL, 189)                                                \
  X(DESK_TEXT_TAKE_QUEUE, 190)                                          \
  X(DESK_TEXT_SHORT, 191)                                               \
  X(DESK_TEXT_TRANSFER, 192)                                            \
  X(DESK_TEXT_FROM_HOLD, 193)                                           \
  X(DESK_TEXT_PARK, 194)                                                \
  X(DESK_TEXT_DIALLING, 195)       /* followed by the number */         \
  X(DESK_TEXT_NO_DATA_SINCE, 196)  /* followed by hh:mm:ss */           \
  X(DESK_TEXT_USERS_TITLE, 197)    /* the window of DESK_Users */       \
  X(DESK_TEXT_MAILBOXES, 198)      /* its column of mailbox numbers */  \
  X(DESK_TEXT_PORT_STATES, 199)    /* its table of the ports */         \
  X(DESK_TEXT_IDLE, 201)           /* port states 0, 1, 2, 3, 5, 8 */   \
  X(DESK_TEXT_DIALLING_STATE, 202)                                      \
  X(DESK_TEXT_TALKING, 203)                                             \
  X(DESK_TEXT_ON_HOLD, 204)                                             \
  X(DESK_TEXT_BLOCKED, 205)                                             \
  X(DESK_TEXT_RINGING, 206)                                             \
  X(DESK_TEXT_OTHER_STATE, 207)    /* followed by the state's number */ \
  X(DESK_TEXT_SEARCH, 208)         /* hint of the short-number search */

#define DESK_TEXT_ENUMERATOR(name, number) name = number,
enum TDeskTextNumber { DESK_TEXT_NUMBERS(DESK_TEXT_ENUMERATOR) };
#undef DESK_TEXT_ENUMERATOR

/* Functions, in lookup order. */
/* window: a TDeskWindow*; message: DESK_COMMAND_MESSAGE. */
DESKSRVR_EXPORT void DESK_Init(void* window, unsigned int message);
DESKSRVR_EXPORT void DESK_DeInit(void);
/* count mailbox numbers of 4 characters each, zero-padded, no terminators. */
DESKSRVR_EXPORT void DESK_PutLines(int count, const char* numbers);
DESKSRVR_EXPORT void DESK_PutInfo(const TInfo* info);
DESKSRVR_EXPORT void DESK_PutPorts(const TPortStruct* ports);
DESKSRVR_EXPORT void DESK_PutStates(int count, const TStavLinek* states);
/* clip: the caller data, zero-terminated. */
DESKSRVR_EXPORT void DESK_PutCLIP(int port, const char* clip);
DESKSRVR_EXPORT void DESK_PutFront(int portBase, const TFront* front);
DESKSRVR_EXPORT void DESK_GetCommand(int parameter, TStates* command);
/* text: one billing record, zero-terminated. */
DESKSRVR_EXPORT void DESK_PutAccLine(const char* text);
DESKSRVR_EXPORT void DESK_PutShorts(const unsigned char* shortMem,
                                    const unsigned short (*personal)[DESK_PERSONAL_POINTERS]);
DESKSRVR_EXPORT void DESK_Users(TRect rect, const TDeskTextList* texts);

/* Two more, looked up after the twelve and not required: a library without
 * them is used all the same, and is simply not told.
 *
 * DESK_PutTexts: the agent's language texts, after DESK_Init and again
 * whenever the user chooses another language; the library copies what it
 * needs before it returns.
 * DESK_PutLink: 0 when the link to the exchange has failed, 1 when it is
 * back; after DESK_Init when it starts failed, then at each change. Until
 * it is back, what the library holds is the last the exchange said. */
DESKSRVR_EXPORT void DESK_PutTexts(const TDeskTextList* texts);
DESKSRVR_EXPORT void DESK_PutLink(int up);

/* Pointer types for the loader. */
typedef void (*DESK_Init_t)(void*, unsigned int);
typedef void (*DESK_DeInit_t)(void);
typedef void (*DESK_PutLines_t)(int, const char*);
typedef void (*DESK_PutInfo_t)(const TInfo*);
typedef void (*DESK_PutPorts_t)(const TPortStruct*);
typedef void (*DESK_PutStates_t)(int, const TStavLinek*);
typedef void (*DESK_PutCLIP_t)(int, const char*);
typedef void (*DESK_PutFront_t)(int, const TFront*);
typedef void (*DESK_GetCommand_t)(int, TStates*);
typedef void (*DESK_PutAccLine_t)(const char*);
typedef void (*DESK_PutShorts_t)(const unsigned char*, const unsigned short (*)[DESK_PERSONAL_POINTERS]);
typedef void (*DESK_Users_t)(TRect, const TDeskTextList*);
typedef void (*DESK_PutTexts_t)(const TDeskTextList*);
typedef void (*DESK_PutLink_t)(int);

#ifdef __cplusplus
}
#endif

#endif /* VESTA_DESKSRVR_H */
