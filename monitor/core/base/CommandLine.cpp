#include "monitor/core/base/CommandLine.h"

#include "monitor/core/base/StartupFlags.h"

namespace kx {

namespace {
constexpr int kMaxJoinedParams = 99;
}

QString JoinCommandLine(const QStringList& params) {
    QString line;
    for (int i = 0; i < params.size() && i < kMaxJoinedParams; ++i) {
        if (params[i].isEmpty())
            break;
        line += QLatin1Char(' ') + params[i];
    }
    return line.trimmed();
}

ImportFlags ImportFlagsOf(const QString& commandLine) {
    const QString l = commandLine.toLower();
    const auto endsWithEither = [&](const char* longExt, const char* shortExt) {
        return l.endsWith(QLatin1String(longExt)) || l.endsWith(QLatin1String(shortExt));
    };
    ImportFlags f;
    f.Router = endsWithEither(".kxr_def", ".kxr");
    f.Dns = endsWithEither(".kxd_def", ".kxd");
    f.Script = endsWithEither(".kxs_def", ".kxs");
    f.Language = endsWithEither(".kxl_def", ".kxl");
    return f;
}

void ReadCommandLine() {
    StartupUnit().CommandLine = JoinCommandLine(StartupUnit().Params);
    const ImportFlags f = ImportFlagsOf(StartupUnit().CommandLine);
    StartupUnit().ImportRouterMode = f.Router;
    StartupUnit().ImportDnsMode = f.Dns;
    StartupUnit().ImportScriptMode = f.Script;
    StartupUnit().ImportLanguageMode = f.Language;
}

QString Param(int n) {
    const QStringList& p = StartupUnit().Params;
    return n >= 1 && n <= p.size() ? p[n - 1] : QString();
}

QString FirstParamLower() {
    return Param(1).toLower();
}

bool AnyImportFlag() {
    return StartupUnit().ImportRouterMode || StartupUnit().ImportDnsMode || StartupUnit().ImportScriptMode ||
           StartupUnit().ImportLanguageMode;
}

bool IsFullPath(const QString& param) {
    return param.startsWith(QLatin1Char('/'));
}

} // namespace kx
