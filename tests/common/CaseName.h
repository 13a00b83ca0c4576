// Names the cases of a parameterised suite after their Name (or name) member,
// so that a case reads "Table/FaultTable.HangUpMidRead/3" rather than a dump
// of its bytes:
//   INSTANTIATE_TEST_SUITE_P(Table, FaultTable, ValuesIn(Cases), CaseName());
// Characters a test name cannot hold become "_"; a case without a name is
// called by its place in the table.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <string>
#include <type_traits>

struct CaseName
{
    template<class Param>
    std::string operator()(const testing::TestParamInfo<Param> &Info) const
    {
        if constexpr (requires { Info.param.Name; })
            return Clean(Text(Info.param.Name), Info.index);
        else if constexpr (requires { Info.param.name; })
            return Clean(Text(Info.param.name), Info.index);
        else
            return Clean(std::string(), Info.index);
    }

    static std::string Text(const char *S) { return S ? std::string(S) : std::string(); }
    static std::string Text(const std::string &S) { return S; }
    static std::string Text(const QByteArray &S) { return S.toStdString(); }
    static std::string Text(const QString &S) { return S.toStdString(); }

    static std::string Clean(const std::string &Raw, size_t Index)
    {
        std::string name;
        for (const char c : Raw) {
            const bool word = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
            name += word ? c : '_';
        }
        if (name.empty())
            return "Case" + std::to_string(Index);
        return name;
    }
};
