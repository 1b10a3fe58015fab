/*
 * Resolves a guest name against two constant tables, kernel calls and library functions, forgiving
 * a difference of one leading underscore. Lookups run through findNameInTable, which tries an
 * exact match first; classifyRuntimeName asks the kernel table first and the library table only if
 * that gave nothing. An empty view means "no match", so the static_asserts refuse empty entries at
 * compile time. Views returned from the built-in tables point at string literals and outlive the
 * caller's buffer. The include has to precede the tables: its extern declarations give the
 * constexpr arrays external linkage.
 */
#include "records/runtime_names.h"

#include <algorithm>

// clang-format off
constexpr std::array<std::string_view, 121> kSyscallNames = {
    "FlushCache", "iFlushCache", "ResetEE", "SetMemoryMode", "InitThread", "CreateThread",
    "DeleteThread", "StartThread", "ExitThread", "ExitDeleteThread", "TerminateThread",
    "SuspendThread", "ResumeThread", "GetThreadId", "ReferThreadStatus", "iReferThreadStatus",
    "SleepThread", "WakeupThread", "iWakeupThread", "CancelWakeupThread", "iCancelWakeupThread",
    "ChangeThreadPriority", "iChangeThreadPriority", "RotateThreadReadyQueue",
    "iRotateThreadReadyQueue", "ReleaseWaitThread", "iReleaseWaitThread", "CreateSema",
    "DeleteSema", "SignalSema", "iSignalSema", "WaitSema", "PollSema", "iPollSema",
    "ReferSemaStatus", "iReferSemaStatus", "CreateEventFlag", "DeleteEventFlag", "SetEventFlag",
    "iSetEventFlag", "ClearEventFlag", "iClearEventFlag", "WaitEventFlag", "PollEventFlag",
    "iPollEventFlag", "ReferEventFlagStatus", "iReferEventFlagStatus", "InitAlarm", "SetAlarm",
    "iSetAlarm", "CancelAlarm", "iCancelAlarm", "ReleaseAlarm", "iReleaseAlarm",
    "AddIntcHandler", "AddIntcHandler2", "RemoveIntcHandler", "AddDmacHandler",
    "AddDmacHandler2", "RemoveDmacHandler", "EnableIntc", "iEnableIntc", "DisableIntc",
    "iDisableIntc", "EnableDmac", "iEnableDmac", "DisableDmac", "iDisableDmac", "SifStopModule",
    "SifLoadModule", "SifInitRpc", "SifBindRpc", "SifCallRpc", "SifRegisterRpc",
    "SifCheckStatRpc", "SifSetRpcQueue", "SifRemoveRpcQueue", "SifRemoveRpc", "sceSifCallRpc",
    "sceSifSendCmd", "sceRpcGetPacket", "fioOpen", "fioClose", "fioRead", "fioWrite",
    "fioLseek", "fioMkdir", "fioChdir", "fioRmdir", "fioGetstat", "fioRemove", "SetGsCrt",
    "GsSetCrt", "GsGetIMR", "iGsGetIMR", "GsPutIMR", "iGsPutIMR", "SetVSyncFlag", "SetSyscall",
    "GsSetVideoMode", "GetOsdConfigParam", "SetOsdConfigParam", "GetOsdConfigParam2",
    "SetOsdConfigParam2", "EnableCache", "DisableCache", "SifLoadElfPart", "sceSifLoadElf",
    "sceSifLoadElfPart", "sceSifLoadModule", "sceSifLoadModuleBuffer", "SetupThread",
    "EndOfHeap", "GetMemorySize", "InitTLB", "Deci2Call", "QueryBootMode", "GetThreadTLS",
    "Copy", "GetEntryAddress", "RegisterExitHandler",
};
// clang-format on

// clang-format off
constexpr std::array<std::string_view, 560> kStubNames = {
    "ret0", "ret1", "reta0", "calloc_r", "free_r", "realloc_r", "memalign_r", "malloc_r",
    "malloc_extend_top", "malloc_trim_r", "mbtowc_r", "printf_r", "__malloc_lock",
    "__malloc_unlock", "abs", "__ieee754_rem_pio2f", "__kernel_cosf", "__kernel_sinf", "atan",
    "atan2", "calloc", "ceil", "close", "cos", "exit", "exp", "fabs", "fclose", "fflush",
    "floor", "fopen", "fprintf", "fread", "free", "fseek", "fstat", "ftell", "fwrite", "getpid",
    "log", "log10", "lseek", "malloc", "memalign", "memclr", "memchr", "memcmp", "memcpy",
    "memmove", "memset", "open", "pow", "printf", "puts", "rand", "read", "realloc", "sin",
    "snprintf", "sprintf", "sqrt", "srand", "stat", "strcasecmp", "strcat", "strchr", "strcmp",
    "strcpy", "strlen", "strncat", "strncmp", "strncpy", "strrchr", "strstr", "tan", "vfprintf",
    "vsprintf", "write", "__divdi3", "DmaAddr", "builtin_set_imask", "sceCdRI", "sceCdRM",
    "sceDevVif0Reset", "sceDevVu0Reset", "sceFsDbChk", "sceFsIntrSigSema", "sceFsSemExit",
    "sceFsSemInit", "sceFsSigSema", "sceIDC", "sceMpegFlush", "sceRpcFreePacket",
    "sceRpcGetFPacket", "sceRpcGetFPacket2", "sceSDC", "sceSifCmdIntrHdlr", "sceSifLoadElfPart",
    "sceSifLoadModule", "sceSifSendCmd", "sceVu0ecossin", "mcCallMessageTypeSe",
    "mcCheckReadStartConfigFile", "mcCheckReadStartSaveFile", "mcCheckWriteStartConfigFile",
    "mcCheckWriteStartSaveFile", "mcCreateConfigInit", "mcCreateFileSelectWindow",
    "mcCreateIconInit", "mcCreateSaveFileInit", "mcDispFileName", "mcDispFileNumber",
    "mcDispWindowCurSol", "mcDispWindowFoundtion", "mcDisplayFileSelectWindow",
    "mcDisplaySelectFileInfo", "mcDisplaySelectFileInfoMesCount", "mcGetConfigCapacitySize",
    "mcGetFileSelectWindowCursol", "mcGetFreeCapacitySize", "mcGetIconCapacitySize",
    "mcGetIconFileCapacitySize", "mcGetPortSelectDirInfo", "mcGetSaveFileCapacitySize",
    "mcGetStringEnd", "mcMoveFileSelectWindowCursor", "mcNewCreateConfigFile",
    "mcNewCreateIcon", "mcNewCreateSaveFile", "mcReadIconData", "mcReadStartConfigFile",
    "mcReadStartSaveFile", "mcSelectFileInfoInit", "mcSelectSaveFileCheck",
    "mcSetFileSelectWindowCursol", "mcSetFileSelectWindowCursolInit", "mcSetStringSaveFile",
    "mcSetTyepWriteMode", "mcWriteIconData", "mcWriteStartConfigFile", "mcWriteStartSaveFile",
    "mceGetInfoApdx", "mceIntrReadFixAlign", "mceStorePwd", "sceCdApplyNCmd", "sceCdBreak",
    "sceCdCallback", "sceCdChangeThreadPriority", "DelayThread", "sceCdDelayThread",
    "sceCdDiskReady", "sceCdGetDiskType", "sceCdGetError", "sceCdGetReadPos", "sceCdGetToc",
    "sceCdInit", "sceCdInitEeCB", "sceCdIntToPos", "sceCdMmode", "sceCdNcmdDiskReady",
    "sceCdPause", "sceCdPosToInt", "sceCdRead", "sceCdReadChain", "sceCdReadClock",
    "sceCdReadIOPm", "sceCdSearchFile", "sceCdSeek", "sceCdStInit", "sceCdStPause",
    "sceCdStRead", "sceCdStResume", "sceCdStSeek", "sceCdStSeekF", "sceCdStStart",
    "sceCdStStat", "sceCdStStop", "sceCdStandby", "sceCdStatus", "sceCdStop", "sceCdStream",
    "sceCdSync", "sceCdSyncS", "sceCdTrayReq", "sceClose", "sceDeci2Close", "sceDeci2ExLock",
    "sceDeci2ExRecv", "sceDeci2ExReqSend", "sceDeci2ExSend", "sceDeci2ExUnLock", "sceDeci2Open",
    "sceDeci2Poll", "sceDeci2ReqSend", "sceDmaCallback", "sceDmaDebug", "sceDmaGetChan",
    "sceDmaGetEnv", "sceDmaLastSyncTime", "sceDmaPause", "sceDmaPutEnv", "sceDmaPutStallAddr",
    "sceDmaRecv", "sceDmaRecvI", "sceDmaRecvN", "sceDmaReset", "sceDmaRestart", "sceDmaSend",
    "sceDmaSendI", "sceDmaSendM", "sceDmaSendN", "sceDmaSync", "sceDmaSyncN", "sceDmaWatch",
    "sceFsInit", "sceFsReset", "sceDevctl", "sceCallCode", "sceMount", "sceGetstat",
    "sceChstat", "sceDread", "sceDclose", "sceMkdir", "sceFormat", "sceRename", "sceSync",
    "sceLseek64", "sceSymlink", "sceReadlink", "sceIoctl2", "sceAddDrv", "sceGifPkAddGsAD",
    "sceGifPkAddGsData", "sceGifPkCloseGifTag", "sceGifPkCnt", "sceGifPkEnd", "sceGifPkInit",
    "sceGifPkOpenGifTag", "sceGifPkRef", "sceGifPkRefLoadImage", "sceGifPkReset",
    "sceGifPkReserve", "sceGifPkTerminate", "sceGsExecLoadImage", "sceGsExecStoreImage",
    "sceGsGetGParam", "sceGsPutDispEnv", "sceGsPutDrawEnv", "sceGsResetGraph", "sceGsResetPath",
    "sceGsSetDefClear", "sceGsSetDefDBuffDc", "sceGsSetDefDBuff", "sceGsSetDefDispEnv",
    "sceGsSetDefDrawEnv", "sceGsSetDefDrawEnv2", "sceGsSetDefLoadImage",
    "sceGsSetDefStoreImage", "sceGsSwapDBuffDc", "sceGsSwapDBuff", "sceGsSyncPath",
    "sceGsSyncV", "sceGsSyncVCallback", "sceGszbufaddr", "sceVif1PkAddGsAD", "sceVif1PkAlign",
    "sceVif1PkCall", "sceVif1PkCloseDirectCode", "sceVif1PkCloseGifTag", "sceVif1PkCnt",
    "sceVif1PkEnd", "sceVif1PkInit", "sceVif1PkOpenDirectCode", "sceVif1PkOpenGifTag",
    "sceVif1PkReset", "sceVif1PkReserve", "sceVif1PkTerminate", "sceeFontInit",
    "sceeFontLoadFont", "sceeFontPrintfAt", "sceeFontPrintfAt2", "sceeFontGenerateString",
    "sceeFontClose", "sceeFontSetColour", "sceeFontSetMode", "sceeFontSetFont",
    "sceeFontSetScale", "sceIoctl", "sceIpuInit", "sceIpuRestartDMA", "sceIpuStopDMA",
    "sceIpuSync", "sceLseek", "sceMcChangeThreadPriority", "sceMcChdir", "sceMcClose",
    "sceMcDelete", "sceMcEnd", "sceMcFlush", "sceMcFormat", "sceMcGetDir", "sceMcGetEntSpace",
    "sceMcGetInfo", "sceMcGetSlotMax", "sceMcInit", "sceMcMkdir", "sceMcOpen", "sceMcRead",
    "sceMcRename", "sceMcSeek", "sceMcSetFileInfo", "sceMcSync", "sceMcUnformat", "sceMcWrite",
    "sceMpegAddBs", "sceMpegAddCallback", "sceMpegAddStrCallback", "sceMpegClearRefBuff",
    "sceMpegCreate", "sceMpegDelete", "sceMpegDemuxPss", "sceMpegDemuxPssRing",
    "sceMpegDispCenterOffX", "sceMpegDispCenterOffY", "sceMpegDispHeight", "sceMpegDispWidth",
    "sceMpegGetDecodeMode", "sceMpegGetPicture", "sceMpegGetPictureRAW8",
    "sceMpegGetPictureRAW8xy", "sceMpegInit", "sceMpegIsEnd", "sceMpegIsRefBuffEmpty",
    "sceMpegReset", "sceMpegResetDefaultPtsGap", "sceMpegSetDecodeMode",
    "sceMpegSetDefaultPtsGap", "sceMpegSetImageBuff", "sceOpen", "scePadEnd",
    "scePadEnterPressMode", "scePadExitPressMode", "scePadGetButtonMask", "scePadGetDmaStr",
    "scePadGetFrameCount", "scePadGetModVersion", "scePadGetPortMax", "scePadGetReqState",
    "scePadGetSlotMax", "scePadGetState", "scePadInfoAct", "scePadInfoComb", "scePadInfoMode",
    "scePadInfoPressMode", "scePadInit", "scePadInit2", "scePadPortClose", "scePadPortOpen",
    "scePadRead", "scePadReqIntToStr", "scePadSetActAlign", "scePadSetActDirect",
    "scePadSetButtonInfo", "scePadSetMainMode", "scePadSetReqState", "scePadSetVrefParam",
    "scePadSetWarningLevel", "scePadStateIntToStr", "scePrintf", "sceRead", "sceResetttyinit",
    "sceSSyn_BreakAtick", "sceSSyn_ClearBreakAtick", "sceSSyn_SendExcMsg",
    "sceSSyn_SendNrpnMsg", "sceSSyn_SendRpnMsg", "sceSSyn_SendShortMsg",
    "sceSSyn_SetChPriority", "sceSSyn_SetMasterVolume", "sceSSyn_SetOutPortVolume",
    "sceSSyn_SetOutputAssign", "sceSSyn_SetOutputMode", "sceSSyn_SetPortMaxPoly",
    "sceSSyn_SetPortVolume", "sceSSyn_SetTvaEnvMode", "sceSdCallBack", "sceSdRemote",
    "sceSdRemoteInit", "sceSdTransToIOP", "sceSetBrokenLink", "sceSetPtm",
    "sceSifAddCmdHandler", "sceSifAllocIopHeap", "sceSifAllocSysMemory", "sceSifBindRpc",
    "sceSifCheckStatRpc", "sceSifDmaStat", "sceSifExecRequest", "sceSifExitCmd",
    "sceSifExitRpc", "sceSifFreeIopHeap", "sceSifFreeSysMemory", "sceSifGetDataTable",
    "sceSifGetIopAddr", "sceSifGetNextRequest", "sceSifGetOtherData", "sceSifGetReg",
    "sceSifGetSreg", "sceSifInitCmd", "sceSifInitIopHeap", "sceSifInitRpc", "sceSifIsAliveIop",
    "sceSifLoadElf", "sceSifLoadElfPart", "sceSifLoadFileReset", "sceSifLoadIopHeap",
    "sceSifLoadModuleBuffer", "sceSifRebootIop", "sceSifRegisterRpc", "sceSifRemoveCmdHandler",
    "sceSifRemoveRpc", "sceSifRemoveRpcQueue", "sceSifResetIop", "sceSifRpcLoop",
    "sceSifSetCmdBuffer", "sceSifSetDChain", "sceSifSetDma", "isceSifSetDChain",
    "isceSifSetDma", "sceSifSetIopAddr", "sceSifSetReg", "sceSifSetRpcQueue", "sceSifSetSreg",
    "sceSifSetSysCmdBuffer", "sceSifStopDma", "sceSifSyncIop", "sceSifWriteBackDCache",
    "sceSynthSizerLfoTriangle", "sceSynthesizerAmpProcI", "sceSynthesizerAmpProcNI",
    "sceSynthesizerAssignAllNoteOff", "sceSynthesizerAssignAllSoundOff",
    "sceSynthesizerAssignHoldChange", "sceSynthesizerAssignNoteOff",
    "sceSynthesizerAssignNoteOn", "sceSynthesizerCalcEnv", "sceSynthesizerCalcPortamentPitch",
    "sceSynthesizerCalcTvfCoefAll", "sceSynthesizerCalcTvfCoefF0",
    "sceSynthesizerCent2PhaseInc", "sceSynthesizerChangeEffectSend",
    "sceSynthesizerChangeHsPanpot", "sceSynthesizerChangeNrpnCutOff",
    "sceSynthesizerChangeNrpnLfoDepth", "sceSynthesizerChangeNrpnLfoRate",
    "sceSynthesizerChangeOutAttrib", "sceSynthesizerChangeOutVol", "sceSynthesizerChangePanpot",
    "sceSynthesizerChangePartBendSens", "sceSynthesizerChangePartExpression",
    "sceSynthesizerChangePartHsExpression", "sceSynthesizerChangePartHsPitchBend",
    "sceSynthesizerChangePartModuration", "sceSynthesizerChangePartPitchBend",
    "sceSynthesizerChangePartVolume", "sceSynthesizerChangePortamento",
    "sceSynthesizerChangePortamentoTime", "sceSynthesizerClearKeyMap", "sceSynthesizerClearSpr",
    "sceSynthesizerCopyOutput", "sceSynthesizerDmaFromSPR", "sceSynthesizerDmaSpr",
    "sceSynthesizerDmaToSPR", "sceSynthesizerGetPartOutLevel", "sceSynthesizerGetPartial",
    "sceSynthesizerGetSampleParam", "sceSynthesizerHsMessage", "sceSynthesizerLfoNone",
    "sceSynthesizerLfoProc", "sceSynthesizerLfoSawDown", "sceSynthesizerLfoSawUp",
    "sceSynthesizerLfoSquare", "sceSynthesizerReadNoise", "sceSynthesizerReadNoiseAdd",
    "sceSynthesizerReadSample16", "sceSynthesizerReadSample16Add", "sceSynthesizerReadSample8",
    "sceSynthesizerReadSample8Add", "sceSynthesizerResetPart", "sceSynthesizerRestorDma",
    "sceSynthesizerSelectPatch", "sceSynthesizerSendShortMessage",
    "sceSynthesizerSetMasterVolume", "sceSynthesizerSetRVoice", "sceSynthesizerSetupDma",
    "sceSynthesizerSetupLfo", "sceSynthesizerSetupMidiModuration",
    "sceSynthesizerSetupMidiPanpot", "sceSynthesizerSetupNewNoise",
    "sceSynthesizerSetupReleaseEnv", "sceSynthesizerSetupTruncateTvaEnv",
    "sceSynthesizerSetupTruncateTvfPitchEnv", "sceSynthesizerSetuptEnv",
    "sceSynthesizerTonegenerator", "sceSynthesizerTransposeMatrix", "sceSynthesizerTvfProcI",
    "sceSynthesizerTvfProcNI", "sceSynthesizerWaitDmaFromSPR", "sceSynthesizerWaitDmaToSPR",
    "sceSynthsizerGetDrumPatch", "sceSynthsizerGetMeloPatch", "sceSynthsizerLfoNoise",
    "sceTtyHandler", "sceTtyInit", "sceTtyRead", "sceTtyWrite", "sceVpu0Reset",
    "sceVu0AddVector", "sceVu0ApplyMatrix", "sceVu0CameraMatrix", "sceVu0ClampVector",
    "sceVu0ClipAll", "sceVu0ClipScreen", "sceVu0ClipScreen3", "sceVu0CopyMatrix",
    "sceVu0CopyVector", "sceVu0CopyVectorXYZ", "sceVu0DivVector", "sceVu0DivVectorXYZ",
    "sceVu0DropShadowMatrix", "sceVu0FTOI0Vector", "sceVu0FTOI4Vector", "sceVu0ITOF0Vector",
    "sceVu0ITOF12Vector", "sceVu0ITOF4Vector", "sceVu0InnerProduct", "sceVu0InterVector",
    "sceVu0InterVectorXYZ", "sceVu0InversMatrix", "sceVu0LightColorMatrix", "sceVu0MulMatrix",
    "sceVu0MulVector", "sceVu0NormalLightMatrix", "sceVu0Normalize", "sceVu0OuterProduct",
    "sceVu0RotMatrix", "sceVu0RotMatrixX", "sceVu0RotMatrixY", "sceVu0RotMatrixZ",
    "sceVu0RotTransPers", "sceVu0RotTransPersN", "sceVu0ScaleVector", "sceVu0ScaleVectorXYZ",
    "sceVu0SubVector", "sceVu0TransMatrix", "sceVu0TransposeMatrix", "sceVu0UnitMatrix",
    "sceVu0ViewScreenMatrix", "sceWrite",
};
// clang-format on

namespace {

// A short initializer list would leave empty entries behind silently.
template <size_t N>
constexpr bool allFilled(const std::array<std::string_view, N>& table) {
  // An array given fewer strings than N still compiles: the tail is filled with
  // default-constructed views of size 0. Too many strings are refused by the compiler itself, so
  // only the short case needs this scan.
  for (std::string_view name : table) {
    // An empty entry could not be told apart from a failed lookup, since both come back as an
    // empty view.
    if (name.empty()) return false;
  }
  return true;
}

// Counts equal pairs, not surplus copies: a name that stands twice adds 1, but one that stands
// three times adds 3, for the pairs (0,1), (0,2) and (1,2). Keep this in mind when an expected
// count below has to change.
template <size_t N>
constexpr size_t duplicateCount(const std::array<std::string_view, N>& table) {
  size_t count = 0;
  // The work grows with the square of the table: 560 entries take 560 * 559 / 2 = 156,520
  // comparisons. The calls below are constant expressions, so this costs compile time rather than
  // run time, and compilers limit how many steps one such evaluation may take.
  for (size_t i = 0; i < N; ++i) {
    // Starting at i + 1 keeps an entry from being compared with itself and counts each pair once.
    for (size_t j = i + 1; j < N; ++j) {
      if (table[i] == table[j]) ++count;
    }
  }
  return count;
}

// The size in each array type is written by hand, here and in the extern declaration in the
// header, and the two must agree. After removing a string, lower both numbers; leaving them as
// they were compiles up to this point and then fails here.
static_assert(allFilled(kSyscallNames) && allFilled(kStubNames));
// Comparison is by full text and case. "SetGsCrt" and "GsSetCrt" are therefore two names, as are
// "FlushCache" and "iFlushCache".
static_assert(duplicateCount(kSyscallNames) == 0);
// Exactly one equal pair is tolerated. Any further repetition raises the count and stops the
// build, and so does removing one of the two copies, because the count then falls to 0.
static_assert(duplicateCount(kStubNames) == 1);  // sceSifLoadElfPart
// Pins down which name the tolerated pair is, as the count alone would accept a different one. The
// positions are zero-based and move with edits: a string inserted before entry 97 shifts both
// indices by one, a string inserted between the two entries shifts only the second.
static_assert(kStubNames[97] == "sceSifLoadElfPart" && kStubNames[414] == "sceSifLoadElfPart");

// Returns the table's own view instead of the argument, so the result stays usable after the
// caller's string is gone, as long as the table's text lives.
std::string_view firstEqual(std::string_view name, std::span<const std::string_view> table) {
  // A linear search is required because the tables are not sorted; "FlushCache", "iFlushCache",
  // "ResetEE" already breaks the order. With a repeated name the earliest entry is the one found.
  auto it = std::find(table.begin(), table.end(), name);
  // The end iterator must not be dereferenced, so a miss is turned into an empty view here.
  return it == table.end() ? std::string_view{} : *it;
}

}  // namespace

// Tries three spellings in a fixed order: the name as given, then either one underscore fewer or
// one more, depending on how the name begins. "_CreateThread" finds "CreateThread" and
// "___malloc_lock" finds "__malloc_lock". "_malloc_lock" finds nothing: without its underscore it
// is "malloc_lock", which is no entry, and the form with one more is not tried for names that
// already begin with one.
std::string_view findNameInTable(std::string_view name, std::span<const std::string_view> table) {
  // Needed before name.front() below, which is undefined on an empty view.
  if (name.empty()) return {};
  // The exact match has to come before any stripping. Entries such as "__divdi3" begin with
  // underscores themselves and would be missed if the first one were removed at once.
  if (std::string_view exact = firstEqual(name, table); !exact.empty()) return exact;
  // The single character "_" also ends up here. It leaves an empty rest, and the answer is an
  // empty view, the same as for any other miss.
  if (name.front() == '_') {
    // One underscore fewer, never one more on top.
    return firstEqual(name.substr(1), table);
  }
  // Reached only by names that do not begin with an underscore. A match therefore carries exactly
  // one: "malloc_lock" has 11 characters and asks for an entry of 12, so "__malloc_lock" with its
  // 13 is not accepted.
  for (std::string_view entry : table) {
    // The size test must stay first. The name has at least one character here, so an entry that
    // passes has at least two, which makes front() and substr(1) valid. It also rejects most
    // entries without comparing text, and no temporary string with an underscore added has to be
    // built.
    if (entry.size() == name.size() + 1 && entry.front() == '_' && entry.substr(1) == name) {
      return entry;
    }
  }
  // Callers test the result with empty() instead of comparing it with the name they passed in,
  // because a successful match may differ from that name by its underscore.
  return {};
}

// Only underscores are forgiven. The "i" prefix is part of the name, so "_iWakeupThread" gives
// "iWakeupThread" and not "WakeupThread".
std::string_view findSyscallName(std::string_view name) { return findNameInTable(name, kSyscallNames); }

// For "sceSifLoadElfPart" the search stops at entry 97; the copy at 414 has the same text, so the
// caller sees no difference.
std::string_view findStubName(std::string_view name) { return findNameInTable(name, kStubNames); }

// Looks at the library table alone and so can disagree with classifyRuntimeName. "sceSifSendCmd"
// is in both tables: this returns true while the classification is kRuntimeNameSyscall.
bool isRuntimeStubName(std::string_view name) { return !findStubName(name).empty(); }

// Gives only the kind and drops the matched spelling; code that needs the handler's exact name has
// to call the find function of that table. For example "_WaitSema" gives kRuntimeNameSyscall,
// "_malloc" gives kRuntimeNameStub and "main" gives kRuntimeNameUnknown.
int classifyRuntimeName(std::string_view name) {
  // The order of these two tests is what gives kernel calls precedence. It holds for underscore
  // matches too: a name that meets a kernel entry only after losing its underscore is settled
  // here, before the library table is searched even for an exact match.
  if (!findSyscallName(name).empty()) return kRuntimeNameSyscall;
  if (!findStubName(name).empty()) return kRuntimeNameStub;
  // An empty name arrives here as well, since both lookups return an empty view for it.
  return kRuntimeNameUnknown;
}
