#include "results/ReportLines.h"

#include "core/DescFiles.h"
#include "core/Media.h"
#include "core/Utils.h"

#include <algorithm>

QStringList SplitCellLines(const QString& text) {
    QStringList lines;
    QString rest = text;
    for (;;) {
        int length = 0;
        const int at = FindLineBreak(rest, length);
        if (at == 0) break;
        lines << rest.left(at - 1);
        rest = rest.mid(at - 1 + length);
    }
    lines << rest;
    return lines;
}

int CharacterWidth(const QString& text) {
    int width = 0;
    for (const QString& line : SplitCellLines(text))
        width = std::max(width, int(line.size()));
    return width;
}

QString TReportLines::TotalsText() const {
    QString text = QStringLiteral("Total of ");
    bool written = false;
    static const char* const names[4] = {"", " file", " folder", " disk"};
    for (int k : {rkDisk, rkFolder, rkFile}) {
        if (Count[k] == 0 && !(k == rkFile && !written)) continue;
        if (written) text += QStringLiteral(", ");
        text += QString::number(Count[k]) + QLatin1String(names[k]);
        if (Count[k] != 1) text += u's';
        text += QStringLiteral(" (") + FormatSize(double(Sum[k]) / 10000.0) + u')';
        written = true;
    }
    return text;
}

TReportItemTotal ReportItemTotal(const TItemHeader* item, const TItemHeader* backRecord) {
    if (!item || item == backRecord) return {rkSkip, 0};
    switch (ItemKind(item->KindFlags)) {
    case ikFile:
        return {rkFile, int64_t(static_cast<const TFileRecord*>(item)->FileSize()) * 10000};
    case ikFolder: {
        const auto* folder = static_cast<const TFolderRecord*>(item);
        return {(item->KindFlags & kfArchive) ? rkFile : rkFolder, folder->Size};
    }
    case ikDisk:
        return {rkDisk, GetDiskSpace(static_cast<const TDiskRecord*>(item), 0)};
    default:
        return {rkOther, 0};
    }
}

TReportLines PrepareReportLines(const TReportSourceData& source,
                                const std::vector<TReportColumn>& columns, const QString& title,
                                const TReportMeasure& measure, const TReportProgress& progress) {
    TReportLines result;
    const int k = int(columns.size());
    result.Widths.assign(size_t(k), 0);
    if (source.Count <= 0) return result;

    auto measureInto = [&](const QStringList& fields) {
        for (int i = 0; i < k; ++i)
            result.Widths[size_t(i)] = std::max(result.Widths[size_t(i)], measure(fields[i]));
    };

    QStringList header;
    for (const TReportColumn& column : columns)
        header << column.Caption;
    measureInto(header);
    if (!title.isEmpty()) result.Lines.push_back({rlTitle, {title}});
    result.Lines.push_back({rlHeader, header});

    for (int record = 0; record < source.Count; ++record) {
        QStringList fields;
        for (const TReportColumn& column : columns)
            fields << (source.CellText ? source.CellText(record, column.ListColumn) : QString());
        measureInto(fields);
        const TReportItemTotal total = source.Total ? source.Total(record) : TReportItemTotal{};
        if (total.Kind != rkSkip) {
            result.Lines.push_back({rlItem, fields});
            result.Count[total.Kind] += 1;
            result.Sum[total.Kind] += total.Size;
        }
        if (progress && !progress()) return result;
    }
    QStringList zeros;
    for (int i = 0; i < k; ++i)
        zeros << QStringLiteral("0");
    result.Lines.push_back({rlSummary, zeros});
    return result;
}
