// ctfdump [--level1] FILE             prints the catalog as one JSON object
// ctfdump --save-as OUT FILE          saves FILE as OUT without reading more
// ctfdump --rewrite OUT FILE          marks every disk modified, saves as OUT
//
// Opens catalogs with the program's own reader and saves them with its own
// writer, so tests and benchmarks see exactly what the program sees. Any
// message the program would show goes to standard error and ends the run
// with exit code 1.
#include "core/CatalogClose.h"
#include "core/CatalogHooks.h"
#include "core/CatalogReader.h"
#include "core/CatalogWriter.h"
#include "core/ItemRecords.h"
#include "core/TreeNode.h"
#include "platform/MessageService.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <string>

namespace {

// Answers the first save dialog with the output name, and any later one
// with Cancel: a tool never goes round a question. Every box is an error.
class TToolMessages final : public TMessageService {
public:
    // Filled by main just before SaveCatalog; while it is empty, any file dialog is declined.
    QString SaveName;
    // Set by every message box and by main when SaveCatalog returns false; main turns it into exit
    // code 1.
    bool Failed = false;

    // Prints the box text with line endings made uniform. "\r\n" is replaced before a lone "\r",
    // so "a\r\nb" becomes "a\nb" and not "a\n\nb".
    int Show(TMessageRequest& request) override {
        Failed = true;
        QString text = request.Text;
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
            .replace(QLatin1Char('\r'), QLatin1Char('\n'));
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        // Picks OK whenever the request offers an OK button, and Cancel otherwise; & binds tighter
        // than ?:, so the test is on the masked bits.
        return request.Buttons & mbOK ? mrOk : mrCancel;
    }
    // Answers only one dialog per set name: the name is copied into both the single and the list
    // field, then cleared, so a second dialog returns false.
    bool ShowFileDialog(TFileDialogRequest& request) override {
        if (SaveName.isEmpty()) return false;
        request.FileName = SaveName;
        request.FileNames = QStringList{SaveName};
        SaveName.clear();
        return true;
    }
};

// Builds JSON text by appending to Out. m_first says whether the next value is the first in its
// container, so Comma adds a separator only between siblings. Callers must pair each Open with a
// Close and, inside objects, call Key before each value.
class TJson {
public:
    std::string Out;

    void Text(std::string_view s) {
        Out += '"';
        for (char c : s) {
            switch (c) {
            case '"':
                Out += "\\\"";
                break;
            case '\\':
                Out += "\\\\";
                break;
            case '\n':
                Out += "\\n";
                break;
            case '\r':
                Out += "\\r";
                break;
            case '\t':
                Out += "\\t";
                break;
            default:
                // The cast to uint8_t keeps bytes from 0x80 up, which are negative when char is
                // signed, out of the control-byte branch.
                if (uint8_t(c) < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(uint8_t(c)));
                    Out += buf;
                } else {
                    Out += c;
                }
            }
        }
        Out += '"';
    }
    // After the colon, m_first is set so that the value's own Comma call adds nothing between key
    // and value.
    void Key(const char* k) {
        Comma();
        Text(k);
        Out += ':';
        m_first = true; // the value needs no comma
    }
    void Int(long long v) {
        Comma();
        Out += std::to_string(v);
    }
    void Str(std::string_view s) {
        Comma();
        Text(s);
    }
    void Null() {
        Comma();
        Out += "null";
    }
    // JSON has no NaN or infinity, so those become null. %.17g prints enough digits for the text
    // to read back as the same double.
    void Double(double v) {
        Comma();
        if (!std::isfinite(v)) {
            Out += "null";
            return;
        }
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", v);
        Out += buf;
    }
    void Open(char c) {
        Comma();
        Out += c;
        m_first = true;
    }
    // Clears m_first so that the container just closed gets a comma before its next sibling.
    void Close(char c) {
        Out += c;
        m_first = false;
    }

private:
    void Comma() {
        if (!m_first) Out += ',';
        m_first = false;
    }
    bool m_first = true;
};

// Walks the singly linked list of file records that starts at owner->Next, which may be null when
// there are no files.
void DumpFiles(TJson& j, TItemHeader* owner) {
    j.Key("files");
    j.Open('[');
    for (TFileRecord* f = owner->Next; f; f = f->Next) {
        j.Open('{');
        j.Key("name"), j.Str(f->Name());
        j.Key("attributes"), j.Int(f->Attributes);
        j.Key("createdOrCrc"), j.Int(f->CreatedOrCrc);
        j.Key("modified"), j.Int(f->Modified);
        j.Key("accessedOrPackedSize"), j.Int(f->AccessedOrPackedSize);
        j.Key("size"), j.Int(f->FileSize());
        j.Key("categoryFlags"), j.Int(f->CategoryFlags);
        j.Key("description"), j.Str(RecordText(f->Description));
        j.Close('}');
    }
    j.Close(']');
}

// Recurses through the tree: each folder object holds its own files and then its subfolders.
// Children that have no data, or whose kind is not ikFolder, are left out.
void DumpFolders(TJson& j, TTreeNode* node) {
    j.Key("folders");
    j.Open('[');
    for (TTreeNode* child : node->Children()) {
        auto* f = static_cast<TFolderRecord*>(child->Data);
        if (!f || ItemKind(f->KindFlags) != ikFolder) continue;
        j.Open('{');
        j.Key("name"), j.Str(child->Text());
        j.Key("kindFlags"), j.Int(f->KindFlags);
        j.Key("size"), j.Int(f->Size);
        j.Key("attributes"), j.Int(f->Attributes);
        j.Key("created"), j.Int(f->Created);
        j.Key("modified"), j.Int(f->Modified);
        j.Key("accessed"), j.Int(f->Accessed);
        j.Key("spareByte"), j.Int(f->SpareByte);
        j.Key("categoryFlags"), j.Int(f->CategoryFlags);
        j.Key("description"), j.Str(RecordText(f->Description));
        DumpFiles(j, f);
        DumpFolders(j, child);
        j.Close('}');
    }
    j.Close(']');
}

// Returns the whole catalog as one JSON object: the name, description, categories and flag names,
// then one object per disk with its files and nested folders.
std::string Dump(TTreeNode* catNode) {
    auto* cat = static_cast<TCatalogRecord*>(catNode->Data);
    TJson j;
    j.Open('{');
    j.Key("name"), j.Str(catNode->Text());
    j.Key("description"), j.Str(RecordText(cat->Description));
    j.Key("categories");
    j.Open('[');
    for (const TCategory& c : cat->Categories) {
        j.Open('{');
        j.Key("number"), j.Int(c.Number);
        j.Key("name"), j.Str(c.Name);
        j.Close('}');
    }
    j.Close(']');
    j.Key("flags");
    j.Open('[');
    for (const char* name : cat->FlagNames)
        j.Str(RecordText(name));
    j.Close(']');
    j.Key("disks");
    j.Open('[');
    for (TTreeNode* diskNode : catNode->Children()) {
        auto* d = static_cast<TDiskRecord*>(diskNode->Data);
        j.Open('{');
        j.Key("name"), j.Str(diskNode->Text());
        j.Key("kindFlags"), j.Int(d->KindFlags);
        j.Key("mediaType"), j.Int(d->MediaType);
        j.Key("scanFlags"), j.Int(d->ScanFlags);
        j.Key("bytesPerSector"), j.Int(d->BytesPerSector);
        j.Key("sectorsPerCluster"), j.Int(d->SectorsPerCluster);
        j.Key("maxFileNameLength"), j.Int(d->MaxFileNameLength);
        j.Key("totalFiles"), j.Int(d->TotalFiles);
        j.Key("archiveFiles"), j.Int(d->ArchiveFiles);
        j.Key("totalFolders"), j.Int(d->TotalFolders);
        j.Key("totalClusters"), j.Int(d->TotalClusters);
        j.Key("freeClusters"), j.Int(d->FreeClusters);
        // LastUpdated is a double, so a non-finite value comes out as null.
        j.Key("lastUpdated"), j.Double(d->LastUpdated);
        j.Key("serialNumber"), j.Int(d->SerialNumber);
        j.Key("volumeLabel"), j.Str(d->VolumeLabel.View());
        j.Key("fileSystem"), j.Str(d->FileSystem.View());
        j.Key("virtualRoot");
        // A null VirtualRoot is written as JSON null rather than an empty string.
        if (d->VirtualRoot)
            j.Str(d->VirtualRoot);
        else
            j.Null();
        j.Key("lostClusters"), j.Int(d->LostClusters);
        j.Key("description"), j.Str(RecordText(d->Description));
        DumpFiles(j, d);
        DumpFolders(j, diskNode);
        j.Close('}');
    }
    j.Close(']');
    j.Close('}');
    return j.Out;
}

const char* const HelpText = "usage: ctfdump [--level1] FILE\n"
                             "       ctfdump --save-as OUT FILE\n"
                             "       ctfdump --rewrite OUT FILE\n"
                             "Prints the catalog FILE as one JSON object (--level1: the first\n"
                             "folder level only), or saves it as OUT. A FILE whose name starts\n"
                             "with \"-\" is given as ./NAME.\n";

// Exit code 2 separates bad usage from catalog errors, which exit with 1.
int Usage() {
    std::fputs(HelpText, stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // By default SIGXFSZ ends the process, so a save past the file-size limit would die with no
    // message; ignored, the write fails and is reported.
    std::signal(SIGXFSZ, SIG_IGN); // a write past the size limit is an ordinary error
    QCoreApplication app(argc, argv);
    // Drops the program name, so args holds only the user's arguments.
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 1 &&
        (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
        std::fputs(HelpText, stdout);
        return 0;
    }
    enum { FullDump, Level1, SaveAs, Rewrite } mode = FullDump;
    QString file, out;
    // A single argument that starts with '-' falls through to Usage. This is why the help text
    // asks for such names as ./NAME.
    if (args.size() == 1 && !args[0].startsWith(QLatin1Char('-'))) {
        file = args[0];
    } else if (args.size() == 2 && args[0] == QLatin1String("--level1")) {
        mode = Level1;
        file = args[1];
    } else if (args.size() == 3 &&
               (args[0] == QLatin1String("--save-as") || args[0] == QLatin1String("--rewrite"))) {
        mode = args[0] == QLatin1String("--save-as") ? SaveAs : Rewrite;
        out = args[1];
        file = args[2];
    } else {
        return Usage();
    }

    // The message service and tree hook are installed before opening, so any message the reader
    // shows reaches TToolMessages.
    TToolMessages messages;
    SetMessageService(&messages);
    TTreeNodes tree;
    CatalogHooks().Tree = &tree;
    int rc = 0;
    try {
        TTreeNode* cat = OpenCatalogFile(tree, file);
        // Only the full dump loads every disk's whole subtree; --level1 dumps just what opening
        // the catalog loaded.
        if (mode == FullDump)
            for (TTreeNode* disk : cat->Children())
                LoadWholeSubtree(disk, true);
        if (mode == SaveAs || mode == Rewrite) {
            if (mode == Rewrite)
                for (TTreeNode* disk : cat->Children())
                    static_cast<TDiskRecord*>(disk->Data)->Modified = 1;
            // Set right before saving, so the first save dialog is answered with OUT and any later
            // one is cancelled.
            messages.SaveName = out;
            // A false return counts as failure even when no message box was shown.
            if (!SaveCatalog(cat, true)) messages.Failed = true;
        } else if (!messages.Failed) {
            const std::string json = Dump(cat);
            std::fwrite(json.data(), 1, json.size(), stdout);
            std::fputc('\n', stdout);
        }
    } catch (const EInvalidCatalog& e) {
        // The exception's own text is printed as it stands.
        std::fprintf(stderr, "%s\n", e.what());
        rc = 1;
    } catch (const std::exception& e) {
        // A missing file gets its own message; any other error prints the file name followed by
        // the exception text.
        if (!QFileInfo::exists(file))
            std::fprintf(stderr, "Can't open catalog file %s.\nThis file does not exist.\n",
                         file.toUtf8().constData());
        else
            std::fprintf(stderr, "An error occurred while trying to load catalog file %s.\n%s\n",
                         file.toUtf8().constData(), e.what());
        rc = 1;
    }
    if (messages.Failed) rc = 1;
    // Removes catalog nodes from the last one back, and relies on each call lowering tree.Count().
    while (tree.Count() > 0)
        DeleteCatalogNode(tree.Item(tree.Count() - 1));
    // Unregisters the service before messages goes out of scope at the end of main.
    SetMessageService(nullptr);
    return rc;
}
