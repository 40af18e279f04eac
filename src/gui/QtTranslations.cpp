// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace vestrane {

QLocale::Language LanguageOfName(const QString& languageName) {
    const QString name = languageName.trimmed();
    if (name.isEmpty()) return QLocale::C;
    for (int value = QLocale::AnyLanguage + 1; value <= QLocale::LastLanguage; ++value) {
        const auto language = static_cast<QLocale::Language>(value);
        if (QLocale::languageToString(language).compare(name, Qt::CaseInsensitive) == 0) return language;
    }
    // Own names need a locale of the language to spell them.
    for (int value = QLocale::AnyLanguage + 1; value <= QLocale::LastLanguage; ++value) {
        const auto language = static_cast<QLocale::Language>(value);
        const QLocale locale(language);
        if (locale.language() == language && locale.nativeLanguageName().compare(name, Qt::CaseInsensitive) == 0)
            return language;
    }
    // QLocale takes anything and falls back to C for what it cannot read,
    // so only a code that reads back as itself counts.
    const QLocale coded(name);
    if (coded.language() != QLocale::C &&
        name.section(QLatin1Char('_'), 0, 0).compare(QLocale::languageToCode(coded.language()), Qt::CaseInsensitive) ==
            0)
        return coded.language();
    return QLocale::C;
}

bool LoadQtTranslations(const QString& languageName) {
    // One translator for the program's life, owned by the application.
    static QPointer<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    const QLocale::Language language = LanguageOfName(languageName);
    if (language == QLocale::C || language == QLocale::English) return false;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

}  // namespace vestrane
