#include "quenta/core/QNTypeMapping.h"

#include "platform/db/Exceptions.h"

#include <QObject>
#include <QVariant>
#include <gtest/gtest.h>

namespace {

// The driver's default rows, as a realistic table for the lookups.
TQNTypeMappings DefaultRows() {
    const struct {
        const char* names;
        TFieldType type;
    } groups[] = {
        {"INTEGER,INT,SMALLINT,TINYINT,WORD", ftLargeint},
        {"DEC,DECIMAL,DOUBLE,DOUBLE PRECISION,FLOAT,NUMERIC,NUMBER,REAL", ftFloat},
        {"BIGINT,LARGEINT,INT64", ftLargeint},
        {"GUID,UNIQUEIDENTIFIER", ftGuid},
        {"CHAR,VARCHAR,VARCHAR2,TEXT,DATETEXT,NCHAR,NVARCHAR,NVARCHAR2,NTEXT", ftWideString},
        {"CLOB,MEMO", ftWideMemo},
        {"CURRENCY,MONEY,SMALLMONEY", ftCurrency},
        {"BLOB,BLOB_TEXT,RAW,BINARY,VARBINARY", ftBlob},
        {"DATE", ftDate},
        {"TIME", ftTime},
        {"DATETIME,TIMESTAMP", ftDateTime},
        {"BOOLEAN,BOOL", ftBoolean},
        {"GRAPHIC,IMAGE,PICTURE,PHOTO", ftGraphic},
    };
    TQNTypeMappings mappings;
    for (const auto& group : groups)
        for (const QString& name : QString::fromLatin1(group.names).split(QLatin1Char(',')))
            mappings.AddTypeMapping(name, group.type);
    mappings.Sort();
    return mappings;
}

TEST(TypeMappings, DefaultRowsAreSortedAndComplete) {
    const TQNTypeMappings m = DefaultRows();
    ASSERT_EQ(m.Count(), 47);
    for (int i = 1; i < m.Count(); ++i)
        EXPECT_LT(
            m.Items(i - 1)->DeclaredType().compare(m.Items(i)->DeclaredType(), Qt::CaseInsensitive),
            0);
    EXPECT_EQ(m.FindDeclaredType("integer")->DataType(), ftLargeint);
    EXPECT_EQ(m.FindDeclaredType("Text")->DataType(), ftWideString);
    EXPECT_NE(m.FindDeclaredType("double precision"), nullptr);
}

TEST(TypeMappings, AddTypeMappingUpperCasesAndRejectsBadRows) {
    TQNTypeMappings m;
    m.AddTypeMapping("varchar", ftString);
    EXPECT_EQ(m.Items(0)->DeclaredType(), "VARCHAR");
    EXPECT_EQ(m.Items(0)->DisplayName(), "VARCHAR");
    // A declared type is unique ignoring case.
    EXPECT_THROW(m.AddTypeMapping("VarChar", ftWideString), EAssertionFailed);
    // Only the supported field types may be mapped.
    for (TFieldType bad : {ftInteger, ftSmallint, ftAutoInc, ftBCD, ftBytes, ftUnknown})
        EXPECT_THROW(m.AddTypeMapping("X" + QString::number(int(bad)), bad), EAssertionFailed)
            << int(bad);
    EXPECT_EQ(m.Count(), 1);
}

TEST(TypeMappings, FindDataTypeTakesTheFirstInCollectionOrder) {
    TQNTypeMappings m;
    m.AddTypeMapping("NVARCHAR", ftWideString);
    m.AddTypeMapping("TEXT", ftWideString);
    EXPECT_EQ(m.FindDataType(ftWideString)->DeclaredType(), "NVARCHAR");
    EXPECT_EQ(m.FindDataType(ftBlob), nullptr);
    m.Sort();
    EXPECT_EQ(m.FindDataType(ftWideString)->DeclaredType(), "NVARCHAR");
    QStringList types{"keep"};
    m.GetDeclaredTypes(types);
    EXPECT_EQ(types, (QStringList{"keep", "NVARCHAR", "TEXT"}));
}

TEST(TypeMappings, SupportsDataTypeFallsBackForMemos) {
    TQNTypeMappings m;
    EXPECT_FALSE(m.SupportsDataType(ftMemo));
    m.AddTypeMapping("CHAR", ftString);
    EXPECT_TRUE(m.SupportsDataType(ftMemo));
    EXPECT_FALSE(m.SupportsDataType(ftWideMemo));
    m.AddTypeMapping("NCHAR", ftWideString);
    EXPECT_TRUE(m.SupportsDataType(ftWideMemo));
    EXPECT_FALSE(m.SupportsDataType(ftBlob));
    EXPECT_EQ(m.GetDataTypes(), (TFieldTypeSet{ftString, ftWideString}));
}

struct ToSQLCase {
    const char* rows; // "NAME=ordinal;..."
    TFieldType type;
    int size;
    int precision;
    const char* expected;
};

TQNTypeMappings RowsFrom(const char* spec) {
    TQNTypeMappings m;
    for (const QString& row : QString::fromLatin1(spec).split(';', Qt::SkipEmptyParts)) {
        const QStringList parts = row.split('=');
        m.AddTypeMapping(parts[0], TFieldType(parts[1].toInt()));
    }
    return m;
}

TEST(TypeMappings, DataTypeToSQLStr) {
    const ToSQLCase cases[] = {
        // The preferred name wins when a row of that name exists, whatever its type.
        {"CHAR=1", ftBCD, 0, 0, "CHAR"},
        {"CHAR=1", ftString, 10, 0, "CHAR(10)"},
        {"CHAR=1", ftString, 10, 2, "CHAR(10,2)"},
        {"CHAR=1", ftString, 0, 5, "CHAR"},
        {"INTEGER=1", ftSmallint, 0, 0, "INTEGER"},
        {"GUID=35", ftGuid, 0, 0, "GUID"},
        // Otherwise the first row of the type...
        {"TEXT=24;NTEXT=24", ftWideString, 0, 0, "TEXT"},
        {"BIGINT=25", ftLargeint, 0, 0, "BIGINT"},
        {"BLOB_TEXT=15", ftBlob, 0, 0, "BLOB_TEXT"},
        // ...then strings for memo and wide types, large integers for every integer type.
        {"VARCHAR=1", ftMemo, 0, 0, "VARCHAR"},
        {"VARCHAR=1", ftWideMemo, 0, 0, "VARCHAR"},
        {"VARCHAR=1", ftWideString, 20, 0, "VARCHAR(20)"},
        {"INT64=25", ftAutoInc, 0, 0, "INT64"},
        {"INT64=25", ftWord, 0, 0, "INT64"},
        {"VARCHAR=1", ftFixedChar, 0, 0, "UNKNOWN"},
        {"VARCHAR=1", ftBlob, 0, 0, "UNKNOWN"},
        {"", ftString, 4, 0, "UNKNOWN(4)"},
    };
    for (const auto& c : cases) {
        const TQNTypeMappings m = RowsFrom(c.rows);
        const QString got = (c.size == 0 && c.precision == 0)
                                ? m.DataTypeToSQLStr(c.type)
                                : m.DataTypeToSQLStr(c.type, c.size, c.precision);
        EXPECT_EQ(got, QString::fromLatin1(c.expected)) << c.rows << " type " << int(c.type);
    }
}

TEST(TypeMappings, SQLStrToDataTypeSplitsTheText) {
    const TQNTypeMappings m = DefaultRows();
    const struct {
        const char* declared;
        const char* type;
        const char* size;
        const char* precision;
    } cases[] = {
        {"varchar(20)", "varchar", "20", ""},
        {"  NUMERIC( 10 , 2 )  ", "NUMERIC", "10 ", " 2"},
        {"DECIMAL (10,2)", "DECIMAL", "10", "2"},
        {"BIGINT UNSIGNED", "BIGINT UNSIGNED", "", ""},
        {"", "", "", ""},
        {"X()", "X", "", ""},
    };
    for (const auto& c : cases) {
        QString type = "old", size = "old", precision = "old";
        m.SQLStrToDataType(c.declared, type, size, precision);
        EXPECT_EQ(type, c.type) << c.declared;
        EXPECT_EQ(size, c.size) << c.declared;
        EXPECT_EQ(precision, c.precision) << c.declared;
    }
    for (const char* bad : {"DECIMAL(10,2) NOT NULL", "DECIMAL(10,2", "A(1)(2)", "CHAR(1))"}) {
        QString type, size, precision;
        try {
            m.SQLStrToDataType(bad, type, size, precision);
            ADD_FAILURE() << bad << " was accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), "Error reading field size") << bad;
        }
    }
}

TEST(TypeMappings, SQLStrToDataTypeMapsThroughRowsAndAffinityWords) {
    const TQNTypeMappings m = DefaultRows();
    const struct {
        const char* declared;
        TFieldType expected;
    } cases[] = {
        {"varchar(20)", ftWideString},   // exact row, case ignored
        {"double precision", ftFloat},   // exact row with a blank
        {"NVARCHAR3(5)", ftWideString},  // CHAR -> TEXT
        {"BIGINT UNSIGNED", ftLargeint}, // INT -> INT
        {"POINT", ftLargeint},           // holds INT, as SQLite's affinity rules read it
        {"LONGTEXT", ftWideString},      // TEXT -> TEXT
        {"MEDIUMBLOB", ftBlob},          // BLOB -> BLOB
        {"FLOAT8", ftFloat},             // FLOA -> FLOAT
        {"DOUBLE(8,2)", ftFloat},        // exact row DOUBLE
        {"CLOBBER", ftWideString},       // CLOB selects TEXT, not the CLOB row
        {"CHARINT", ftLargeint},         // INT is tested before CHAR
    };
    for (const auto& c : cases) {
        TFieldType type = ftUnknown;
        QString size, precision;
        m.SQLStrToDataType(c.declared, type, size, precision);
        EXPECT_EQ(type, c.expected) << c.declared;
    }
    // No row and no word: the type keeps the value it came with.
    for (TFieldType start : {ftUnknown, ftBoolean}) {
        TFieldType type = start;
        QString size, precision;
        m.SQLStrToDataType("GEOMETRY", type, size, precision);
        EXPECT_EQ(type, start);
    }
    // A word whose row is missing selects nothing.
    TQNTypeMappings noInt = RowsFrom("TEXT=24");
    TFieldType type = ftBoolean;
    QString size, precision;
    noInt.SQLStrToDataType("BIGINT", type, size, precision);
    EXPECT_EQ(type, ftBoolean);
}

TEST(TypeMappings, SQLStrToDataTypeWithNumbers) {
    const TQNTypeMappings m = DefaultRows();
    TFieldType type = ftUnknown;
    int size = -1, precision = -1;
    m.SQLStrToDataType("NUMERIC( 10 , 2 )", type, size, precision);
    EXPECT_EQ(type, ftFloat);
    EXPECT_EQ(size, 10);
    EXPECT_EQ(precision, 2);
    m.SQLStrToDataType("TEXT", type, size, precision);
    EXPECT_EQ(type, ftWideString);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(precision, 0);
    EXPECT_THROW(m.SQLStrToDataType("CHAR(abc)", type, size, precision), EConvertError);
    EXPECT_THROW(m.SQLStrToDataType("CHAR(1,x)", type, size, precision), EConvertError);
}

// The engine takes any signed number as a type's size: one that is no integer does not make
// the column unreadable.
TEST(TypeMappings, SQLStrToDataTypeWithSignedNumbers) {
    const TQNTypeMappings m = DefaultRows();
    const struct {
        const char* type;
        int size;
        int precision;
    } cases[] = {
        {"var(+14, -22.3)", 14, -22},
        {"var(1.0e10)", 0, 0},
        {"DECIMAL(- 5, 0x1F)", -5, 31},
        {"NUMERIC(.5)", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        TFieldType type = ftUnknown;
        int size = -1, precision = -1;
        EXPECT_NO_THROW(m.SQLStrToDataType(c.type, type, size, precision));
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(precision, c.precision);
    }
}

TEST(TypeMappings, AssignCopiesRows) {
    TQNTypeMappings a = DefaultRows();
    TQNTypeMappings b;
    b.AddTypeMapping("ONLY", ftBlob);
    b.Assign(a);
    ASSERT_EQ(b.Count(), a.Count());
    b.Items(0)->SetDataType(ftBlob);
    EXPECT_NE(a.Items(0)->DataType(), ftBlob) << "rows must be copies";
    b.Delete(0);
    EXPECT_EQ(b.Count(), a.Count() - 1);
    TQNTypeMappings c(a);
    EXPECT_EQ(c.Count(), 47);
}

TEST(TypeMappings, MappingAssignFromObjectProperties) {
    QObject source;
    source.setProperty("DeclaredType", "MONEY");
    source.setProperty("DataType", int(ftCurrency));
    TQNTypeMapping mapping;
    mapping.Assign(source);
    EXPECT_EQ(mapping.DeclaredType(), "MONEY");
    EXPECT_EQ(mapping.DataType(), ftCurrency);
    QObject other; // without the properties nothing changes
    mapping.Assign(other);
    EXPECT_EQ(mapping.DeclaredType(), "MONEY");
    EXPECT_EQ(mapping.DataType(), ftCurrency);
}

TEST(TypeMappings, FieldTypeNames) {
    EXPECT_EQ(DataTypeToStr(ftWideString), "WideString");
    EXPECT_EQ(DataTypeToStr(ftUnknown), "Unknown");
    EXPECT_EQ(DataTypeToStr(ftSingle), "Single");
    for (int i = 0; i < FieldTypeCount; ++i)
        EXPECT_EQ(StrToDataType(DataTypeToStr(TFieldType(i)).toLower()), TFieldType(i));
    EXPECT_EQ(StrToDataType("ftString"), ftUnknown);
    EXPECT_EQ(StrToDataType("nonsense"), ftUnknown);
    EXPECT_EQ(StrToDataType(""), ftUnknown);

    QStringList strings{"stale"};
    DataTypesToStrings({ftWideMemo, ftString, ftLargeint}, strings);
    EXPECT_EQ(strings, (QStringList{"String", "Largeint", "WideMemo"}));
}

} // namespace
