#pragma once
// The numbers of the language texts, one list per section. Code names a
// text by its constant, never by a bare number, so every text the program
// can show is listed here and the language files can be checked against
// these lists.

// Section [Texty], read with TNLS::GetText.
#define VESTA_TEXTY_NUMBERS(X)                                                                   \
  X(txConfigurationRecord, 100)   /* request 'C' and its answer */                              \
  X(txInformationRecord, 101)     /* request 'I' and its answer */                              \
  X(txPortStateAnswer, 102)       /* the stored port state answer */                            \
  X(txMailboxListRequest, 103)    /* request 'V' */                                             \
  X(txShortStatus, 104)           /* request 'X' and its answer */                              \
  X(txMailboxListRefused, 105)    /* followed by the status */                                  \
  X(txMailboxListReceived, 106)                                                                  \
  X(txBillingRequest, 107)        /* request 'U' */                                             \
  X(txPortStateRequest, 108)      /* request 'A' */                                             \
  X(txStatusRequest, 109)         /* request 'S' */                                             \
  X(txStatusNoEvent, 110)                                                                        \
  X(txStatusAcknowledge, 111)     /* the clearing write after a message slot event */           \
  X(txStatusError, 112)           /* followed by the status */                                  \
  X(txMailboxCountsRequest, 113)  /* request 'M' */                                             \
  X(txMailboxCountsChanged, 114)                                                                 \
  X(txMailboxCountsUnchanged, 115)                                                               \
  X(txLinkFailed, 116)                                                                           \
  X(txLinkRestored, 117)                                                                         \
  X(txServerOpened, 119)                                                                         \
  X(txServerErrorStatus, 120)     /* status bar, followed by the error */                       \
  X(txServerFailed, 121)                                                                         \
  X(txSettingsMissing, 122)                                                                      \
  X(txAgentCaption, 123)          /* caption of the warning and question boxes */               \
  X(txSerialOpened, 124)          /* followed by the port settings */                           \
  X(txSerialFailed, 125)          /* followed by the port settings */                           \
  X(txMailStarted, 126)                                                                          \
  X(txMailFailed, 127)                                                                           \
  X(txBillingEmpty, 128)                                                                         \
  X(txLocalMessageKind, 129)                                                                     \
  X(txVoiceMessageKind, 130)                                                                     \
  X(txMailboxCountsError, 131)    /* followed by the status */                                  \
  X(txMailboxCountsAccepted, 132)                                                                \
  X(txFinalMailboxCounts, 133)                                                                   \
  X(txSerialSelection, 134)                                                                      \
  X(txResumeCaption, 135)         /* the stop item once polling is stopped */                   \
  X(txStopCaption, 136)           /* the stop item once polling runs again */                   \
  X(txErrorCaption, 137)                                                                         \
  X(txErrorNumber, 138)           /* followed by a number */                                    \
  X(txAgentVersion, 139)                                                                         \
  X(txExchangeVersion, 140)                                                                      \
  X(txVersionMismatch, 141)                                                                      \
  X(txVersionMismatchSuffix, 142)                                                                \
  X(txVersionQuestion, 143)                                                                      \
  X(txVersionWarningSuffix, 144)                                                                 \
  X(txVersionOk, 145)                                                                            \
  X(txBillingFileError, 146)                                                                     \
  X(txQueueRequest, 147)          /* request 'F' */                                             \
  X(txServiceWorking, 148)        /* the service dialog while systemctl is asked */            \
  X(txSettingsNotSaved, 160)      /* before the file and the system's reason */                 \
  X(txServiceRemovedStillRunning, 161) /* the service removed though its stop failed */         \
  /* 170 to 199 and 201 to 208: the operator panel's words, numbered by the */                   \
  /* panel library's contract (DESK_TEXT_NUMBERS in vesta/desksrvr.h). */                        \
  /* the status page (220 to 239) */                                                                         \
  X(txPageLine, 220)                                                                            \
  X(txPagePort, 221)                                                                            \
  X(txPageState, 222)                                                                           \
  X(txPageUp, 223)                                                                              \
  X(txPageFailed, 224)                                                                          \
  X(txPageSince, 225)                                                                           \
  X(txPageEventLog, 226)                                                                        \
  X(txPageClients, 227)                                                                         \
  X(txPageAddress, 228)                                                                         \
  X(txPageRequests, 229)                                                                        \
  X(txPageNoClients, 230)                                                                       \
  X(txPageBilling, 231)                                                                         \
  X(txPageFile, 232)                                                                            \
  X(txPageRecordsToday, 233)                                                                    \
  X(txPageLastRecord, 234)                                                                      \
  X(txPageOff, 235)                                                                             \
  X(txPageMailGateway, 236)                                                                     \
  X(txPageRunning, 237)                                                                         \
  X(txPageNotRunning, 238)                                                                      \
  X(txPageVersion, 239)                                                                         \
  X(txAccessDenied, 200)          /* instead of the system's "permission denied" */

// Section [Text], read with TNLS::ReadText in blocks from a number ending
// in 00 to the one ending in 99.
#define VESTA_TEXT_NUMBERS(X)                                                                    \
  X(rtAddressInternet, 100)  /* address types of the trap settings: 'I' */                      \
  X(rtAddressSms, 101)     /* 'Q' */                                                          \
  X(rtAddressVoice, 102)     /* 'V' */                                                          \
  X(rtAddressLocal, 103)     /* 'L' */                                                          \
  X(rtAddressOther, 199)     /* 'Z' */                                                          \
  X(rtTrapLinkRestored, 200) /* default trap text when the link comes back */                  \
  X(rtTrapLinkFailed, 299)   /* default trap text when the link fails */                       \
  X(rtMailboxReadAgain, 300) /* a mailbox must be read again in full */                        \
  X(rtMailboxReadFailed, 301)  /* followed by the library's result */                           \
  X(rtMailboxListFailed, 399)  /* followed by the library's result */

#define VESTA_TEXT_ENUMERATOR(name, number) name = number,
#define VESTA_TEXT_LISTED(name, number) name,

enum TextNumber : int {
  txNone = 0,
  VESTA_TEXTY_NUMBERS(VESTA_TEXT_ENUMERATOR)
  // Names of the exchange's commands 0 to 43 and structures 0 to 49.
  txCommandBase = 1000,
  txStructureBase = 2000,
};
constexpr int kCommandCount = 44;
constexpr int kStructureCount = 50;

enum SectionTextNumber : int { VESTA_TEXT_NUMBERS(VESTA_TEXT_ENUMERATOR) };

// Every [Texty] number the program looks up by name; the command and
// structure names come on top.
inline constexpr TextNumber kTextyNumbers[] = {VESTA_TEXTY_NUMBERS(VESTA_TEXT_LISTED)};
inline constexpr SectionTextNumber kTextNumbers[] = {VESTA_TEXT_NUMBERS(VESTA_TEXT_LISTED)};

inline TextNumber CommandText(int command) { return TextNumber(txCommandBase + command); }
inline TextNumber StructureText(int structure) { return TextNumber(txStructureBase + structure); }

#undef VESTA_TEXT_ENUMERATOR
#undef VESTA_TEXT_LISTED
