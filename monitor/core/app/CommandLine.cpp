#include "monitor/core/app/CommandLine.h"

#include "monitor/core/settings/SettingsState.h"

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
    frmSettings::State& s = frmSettings::Unit();
    s.CommandLine = JoinCommandLine(s.Params);
    const ImportFlags f = ImportFlagsOf(s.CommandLine);
    s.ImportRouterMode = f.Router;
    s.ImportDnsMode = f.Dns;
    s.ImportScriptMode = f.Script;
    s.ImportLanguageMode = f.Language;
}

QString Param(int n) {
    const QStringList& p = frmSettings::Unit().Params;
    return n >= 1 && n <= p.size() ? p[n - 1] : QString();
}

QString FirstParamLower() {
    return Param(1).toLower();
}

bool AnyImportFlag() {
    const frmSettings::State& s = frmSettings::Unit();
    return s.ImportRouterMode || s.ImportDnsMode || s.ImportScriptMode || s.ImportLanguageMode;
}

bool IsFullPath(const QString& param) {
    return param.startsWith(QLatin1Char('/'));
}

} // namespace kx
