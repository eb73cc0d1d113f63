// Numbered archive errors. The number travels through OnError and is the
// key of its text; a fatal error also throws E_RAISE carrying that text.
#pragma once

#include <stdexcept>
#include <string>

namespace ArcErr {
constexpr int ReadOnly = 25102;
constexpr int Hidden = 25103;
constexpr int SysFile = 25104;
constexpr int Directory = 25105;
constexpr int VolumeId = 25106;
constexpr int BadFileHeader = 25108;
constexpr int BadBlock = 25109;
constexpr int BadHuffmanCode = 25110;
constexpr int InvalidCode = 25111;
constexpr int InvalidCommentHeader = 25112;
constexpr int IncorrectBits = 25113;
constexpr int WriteError = 25114;
constexpr int CloseError = 25115;
constexpr int IncompleteCodeSet = 25116;
constexpr int CrcFailed = 25117;
constexpr int InvalidDecodeTree = 25118;
constexpr int InvalidDirectory = 25119;
constexpr int InvalidDirectoryDefault = 25120;
constexpr int DiskFull = 25125;
constexpr int DeleteError = 25128;
constexpr int ExecFailed = 25129;
constexpr int FileNotFound = 25132;
constexpr int UnknownFlags = 25133;
constexpr int OpenError = 25134;
constexpr int ReadError = 25135;
constexpr int HeaderCrcError = 25136;
constexpr int HeaderIdError = 25137;
constexpr int InvalidArchive = 25138;
constexpr int InvalidFileName = 25139;
constexpr int BadLengths = 25140;
constexpr int InconsistentLocalHeader = 25145;
constexpr int LzxNotSupported = 25148;
constexpr int MaxVolumes = 25150;
constexpr int OutOfMemory = 25153;
constexpr int UninitializedStream = 25155;
constexpr int NoCentralHeader = 25157;
constexpr int MultiPartGzip = 25162;
constexpr int TooManyNestedDirs = 25163;
constexpr int NoOnGetFiles = 25170;
constexpr int NoOnRead = 25171;
constexpr int NoOnPassword = 25172;
constexpr int NoOnNextVolume = 25173;
constexpr int PasswordProtected = 25190;
constexpr int SeekError = 25191;
constexpr int AmbiguousShannonFano = 25192;
constexpr int NoDesktopFolder = 25193;
constexpr int SpecialFolderError = 25194;
constexpr int ShellAllocatorError = 25195;
constexpr int StackOverflow = 25196;
constexpr int StreamError = 25197;
constexpr int UnsupportedMethod = 25200;
constexpr int UnknownFileType = 25202;
constexpr int UnsupportedVersion = 25204;
constexpr int UpdateError = 25210;
constexpr int UserAborted = 25300;
constexpr int VersionError = 25302;
constexpr int RequiresWin32 = 25350;
constexpr int NeedsFirstDisk = 25901;
constexpr int PreviousVolume = 25902;
constexpr int NextVolume = 25903;
constexpr int WrongCabinetSet = 25904;
constexpr int InvalidPassword = 26517;
constexpr int PasswordFailed = 26522;
constexpr int SkippedFile = 26900;
constexpr int NothingToDo = 26999;

// True for the codes that, even as a notice, mean a member did not come out
// whole (a failed CRC check, a damaged header that ends the walk); the rest
// tell of volumes, passwords and choices.
constexpr bool IsFailureCode(int code) {
    return code >= 25100 && code <= 25899;
}
} // namespace ArcErr

// The text of an error code, or nullptr for a number not in the table.
const char* ArcErrorText(int code);
// The text, or "Unknown error" for a number not in the table.
std::string ArcErrorMessage(int code);

// The exception of a fatal archive error: its message is the code's text.
class E_RAISE : public std::runtime_error {
public:
    explicit E_RAISE(int code) : std::runtime_error(ArcErrorMessage(code)), m_code(code) {}
    int Code() const { return m_code; }

private:
    int m_code;
};
