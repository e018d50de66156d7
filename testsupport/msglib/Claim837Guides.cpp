// The 837 claim definition, table by table:
//
// - kElements: every segment the guides use, one row each, with its elements
//   in order as TYPE MIN/MAX (AN text, ID code, N0 whole number, R decimal,
//   DT date, TM time) or the name of a composite of kComposites;
// - kCodeLists: the short closed code lists, checked as validation tables;
// - one loop table per guide: one row per segment or loop, indented under its
//   loop, with its usage (R required, S situational) and repeat (">1" for no
//   limit); a loop's first segment carries the code that tells the loop apart
//   from its neighbours (NM101 of name loops, HL03 of hierarchical levels).
//   Segments that a guide lists several times at one position with different
//   qualifiers (the REF, DTP, AMT and HI of a claim) are one row whose repeat
//   is the sum of theirs: X12 lets them come in any order there. The other
//   payer's name (2330B), required by the guides, is situational here:
//   public coordination-of-benefits examples leave it out.
//
// Message sets: two interchanges (ISA12 from 00501 on carries the repetition
// separator in ISA11; earlier versions carry a standards identifier there),
// the functional group, and the transaction set with one message per guide,
// chosen by the guide its group names in GS08, or, when GS08 names none, by
// the guide ST03 names (005010 on). Every element holds text, so values
// come back exactly as they stood; the types are checked by patterns (dates
// as calendar dates, amounts as decimal numbers). A date after its format
// qualifier (DTP03 after DTP02, C02204 after C02203) takes the custom type
// the qualifier names, whose pattern checks the date in that format. The
// elements of kRequiredElements, and the names of the name loops, are
// required. The envelope's counts are count fields and its control numbers
// equations, so validation reports a wrong SE01, GE01, IEA01, SE02, GE02 or
// IEA02.
//
// Line layouts: "~" ends a segment; a carriage return and line feed (the
// group separator) or a line feed alone (the message separator) may follow
// it and is consumed with it. Neither is ever written: the write-back is the
// interchange without line ends.
#include "Claim837Guides.h"

#include "msglib/defs/SeparatorDefn.h"
#include "testsupport/msglib/TestSeparatorSets.h"

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace testsupport::msglib::x12 {

namespace {

using namespace testsupport::defwriter;

// ---- the segments ----------------------------------------------------------------------

const char* const kElements[] = {
    "ISA ID2/2 AN10/10 ID2/2 AN10/10 ID2/2 AN15/15 ID2/2 AN15/15 DT6/6 TM4/4 AN1/1 ID5/5 N09/9 "
    "ID1/1 ID1/1 AN1/1",
    "IEA N01/5 N09/9",
    "GS ID2/2 AN2/15 AN2/15 DT8/8 TM4/8 N01/9 ID1/2 AN1/12",
    "GE N01/6 N01/9",
    "ST ID3/3 AN4/9 AN1/35",
    "SE N01/10 AN4/9",
    "BHT ID4/4 ID2/2 AN1/50 DT8/8 TM4/8 ID2/2",
    "REF ID2/3 AN1/50 AN1/80 C040",
    "NM1 ID2/3 ID1/1 AN1/60 AN1/35 AN1/25 AN1/10 AN1/10 ID1/2 AN2/80 ID2/2 ID2/3 AN1/60",
    "N2 AN1/60 AN1/60",
    "N3 AN1/55 AN1/55",
    "N4 AN2/30 ID2/2 ID3/15 ID2/3 ID1/2 AN1/30 ID2/3",
    "PER ID2/2 AN1/60 ID2/2 AN1/256 ID2/2 AN1/256 ID2/2 AN1/256 AN1/20",
    "HL AN1/12 AN1/12 ID1/2 ID1/1",
    "PRV ID1/3 ID2/3 AN1/50 ID2/2 C035 ID1/3",
    "CUR ID2/3 ID3/3 R4/10 ID2/3 ID3/3 ID3/3 ID3/3 DT8/8 TM4/8 ID3/3 DT8/8 TM4/8 ID3/3 DT8/8 "
    "TM4/8 ID3/3 DT8/8 TM4/8 ID3/3 DT8/8 TM4/8",
    "SBR ID1/1 ID2/2 AN1/50 AN1/60 ID1/3 ID1/1 ID1/1 ID2/2 ID1/2",
    "PAT ID2/2 ID1/2 ID1/1 ID1/1 ID2/3 AN1/35 ID2/3 R1/10 ID1/1",
    "DMG ID2/3 AN1/35 ID1/1 ID1/1 C056 ID1/1 ID2/3 ID1/2 R1/15 ID2/3 AN1/15",
    "CLM AN1/38 R1/18 ID1/2 ID1/2 C023 ID1/1 ID1/1 ID1/1 ID1/1 ID1/1 C024 ID1/3 ID1/1 ID1/1 "
    "ID1/3 ID1/2 ID1/2 ID1/1 ID2/2 ID1/2",
    "DTP ID3/3 ID2/3 AN1/35",
    "CL1 ID1/1 ID1/1 ID1/2 ID1/1",
    "PWK ID2/2 ID1/2 N01/2 ID1/2 ID2/2 AN2/80 AN1/80 C002 ID1/2",
    "CN1 ID2/2 R1/18 R1/6 AN1/50 R1/9 AN1/15",
    "AMT ID1/3 R1/18 ID1/1",
    "K3 AN1/80 ID1/2 C001",
    "NTE ID3/3 AN1/80",
    "CR1 ID2/2 R1/10 ID1/1 ID1/2 ID2/2 R1/15 AN1/35 AN1/35 AN1/80 AN1/80",
    "CR2 N01/9 R1/15 ID2/3 ID2/3 ID2/2 R1/15 R1/15 ID1/1 ID1/1 AN1/80 AN1/80 ID1/1",
    "CR3 ID1/1 ID2/2 R1/15 ID1/1 AN1/80",
    "CR5 ID1/1 R1/15 ID1/1 ID1/1 AN1/80 R1/10 R1/10 R1/5 R1/5 R1/5 ID1/2 R1/10 R1/10 R1/5 "
    "R1/5 R1/5 ID1/1 ID2/2",
    "CR6 ID1/1 DT8/8 ID2/3 AN1/35 DT8/8 ID1/1 ID1/1 ID1/1 DT8/8 DT8/8 DT8/8 DT8/8 ID1/1 ID1/1 "
    "ID1/1 ID1/1 ID1/1 ID1/1 ID1/1 ID1/1 ID1/1",
    "CR7 ID1/2 N01/9 N01/9",
    "HSD ID2/2 R1/15 ID2/2 R1/6 ID1/2 N01/3 ID1/1 ID1/1",
    "CRC ID2/2 ID1/1 ID2/3 ID2/3 ID2/3 ID2/3 ID2/3",
    "HI C022 C022 C022 C022 C022 C022 C022 C022 C022 C022 C022 C022",
    "QTY ID2/2 R1/15 C001 AN1/30",
    "HCP ID2/2 R1/18 R1/18 AN1/50 R1/9 AN1/50 R1/18 ID2/2 AN1/48 ID2/2 R1/15 ID2/2 ID1/2 "
    "ID1/2 ID1/2",
    "CAS ID1/2 ID1/5 R1/18 R1/15 ID1/5 R1/18 R1/15 ID1/5 R1/18 R1/15 ID1/5 R1/18 R1/15 ID1/5 "
    "R1/18 R1/15 ID1/5 R1/18 R1/15",
    "OI ID2/2 ID1/2 ID1/1 ID1/1 ID1/1 ID1/1",
    "MIA R1/15 R1/15 R1/15 R1/18 AN1/50 R1/18 R1/18 R1/18 R1/18 R1/18 R1/18 R1/18 R1/18 R1/18 "
    "R1/18 R1/15 R1/18 R1/18 R1/18 AN1/50 AN1/50 AN1/50 AN1/50 R1/18",
    "MOA R1/10 R1/18 AN1/50 AN1/50 AN1/50 AN1/50 AN1/50 R1/18 R1/18",
    "LX N01/6",
    "SV1 C003 R1/18 ID2/2 R1/15 AN1/2 AN1/2 C004 R1/18 ID1/1 ID1/1 ID1/1 ID1/1 ID1/1 ID1/1 "
    "ID1/1 N01/15 AN1/80 R1/10 ID1/1 ID1/1 ID1/1",
    "SV2 AN1/48 C003 R1/18 ID2/2 R1/15 R1/10 R1/18 R1/18 ID1/1 ID1/1",
    "SV5 C003 ID2/2 R1/15 R1/15 R1/15 ID1/1 ID1/1",
    "MEA ID2/2 ID1/3 R1/20 C001 R1/20 R1/20 ID1/2 AN1/30 ID1/2 ID1/1 ID1/2 ID1/1",
    "PS1 AN1/50 R1/18 ID2/2",
    "LIN AN1/20 ID2/2 AN1/48 ID2/2 AN1/48 ID2/2 AN1/48 ID2/2 AN1/48 ID2/2 AN1/48 ID2/2 AN1/48 "
    "ID2/2 AN1/48 ID2/2 AN1/48 ID2/2 AN1/48 ID2/2 AN1/48 ID2/2 AN1/48 ID2/2 AN1/48 ID2/2 "
    "AN1/48 ID2/2 AN1/48 ID2/2 AN1/48",
    "CTP ID2/2 ID3/3 R1/17 R1/15 C001 ID3/3 R1/10 R1/15 AN1/2 R1/10 R1/10",
    "SVD AN2/80 R1/18 C003 AN1/48 R1/15 N01/6 R1/15",
    "LQ ID1/3 AN1/30",
    "FRM AN1/20 ID1/1 AN1/50 DT8/8 R1/6",
};

// Composites by name, elements as above.
const char* const kComposites[] = {
    "C001 ID2/2 R1/15 R1/10 ID2/2 R1/15 R1/10 ID2/2 R1/15 R1/10 ID2/2 R1/15 R1/10 ID2/2 R1/15 "
    "R1/10",
    "C002 ID1/2 ID1/2 ID1/2 ID1/2 ID1/2",
    "C003 ID2/2 AN1/48 AN2/2 AN2/2 AN2/2 AN2/2 AN1/80 AN1/48",
    "C004 N01/2 N01/2 N01/2 N01/2",
    "C022 ID1/3 AN1/30 ID2/3 AN1/35 R1/18 R1/15 AN1/80 ID1/1 AN1/30",
    "C023 AN1/2 ID1/2 ID1/1",
    "C024 ID2/3 ID2/3 ID2/3 ID2/2 AN1/30",
    "C035 ID1/2 ID1/2 AN1/50",
    "C040 ID2/3 AN1/50 ID2/3 AN1/50 ID2/3 AN1/50",
    "C056 ID1/2 ID1/3 ID1/3",
};

// The elements whose length 004010 sets otherwise than kElements (which
// holds 005010's): reference identifications (element 127) are at most 30
// characters, last or organisation names (1035) 35 and first names (1036)
// 25. A segment or composite with a row here has a definition of its own in
// the transactions of 004010, under the same name.
const char* const kLengths4010[] = {
    "BHT03 AN1/30", "REF02 AN1/30",  "NM103 AN1/35",  "NM104 AN1/25",  "PRV03 AN1/30",
    "SBR03 AN1/30", "CN104 AN1/30",  "HCP04 AN1/30",  "HCP06 AN1/30",  "MIA05 AN1/30",
    "MIA20 AN1/30", "MIA21 AN1/30",  "MIA22 AN1/30",  "MIA23 AN1/30",  "MOA03 AN1/30",
    "MOA04 AN1/30", "MOA05 AN1/30",  "MOA06 AN1/30",  "MOA07 AN1/30",  "PS101 AN1/30",
    "FRM03 AN1/30", "C04002 AN1/30", "C04004 AN1/30", "C04006 AN1/30",
};

// The element "TYPE MIN/MAX" of element `field` (as "REF02") in 004010:
// its row of kLengths4010, or `spec` when 004010 sets it as 005010 does.
std::string Spec4010(const std::string& field, const std::string& spec) {
    for (const char* row : kLengths4010) {
        const std::string text(row);
        if (text.compare(0, text.find(' '), field) == 0 && text.find(' ') == field.size())
            return text.substr(field.size() + 1);
    }
    return spec;
}

// Whether 004010 sets any element of segment or composite `name` otherwise.
bool Differs4010(const std::string& name) {
    for (const char* row : kLengths4010) {
        const std::string text(row);
        if (text.compare(0, name.size(), name) == 0 && text.find(' ') == name.size() + 2)
            return true;
    }
    return false;
}

// The elements every guide requires wherever the segment or composite
// stands (element numbers); those a guide requires only in some loops are
// required by the loop's row (NM103 of the name loops).
const char* const kRequiredElements[] = {
    "ISA 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16",
    "IEA 1 2",
    "GS 1 2 3 4 5 6 7 8",
    "GE 1 2",
    "ST 1 2",
    "SE 1 2",
    "BHT 1 2 3 4",
    "REF 1 2",
    "NM1 1 2",
    "N3 1",
    "N4 1",
    "PER 1",
    "HL 1 3 4",
    "PRV 1 2 3",
    "CUR 1 2",
    "SBR 1",
    "CLM 1 2 5",
    "DTP 1 2 3",
    "PWK 1 2",
    "CN1 1",
    "AMT 1 2",
    "K3 1",
    "NTE 1 2",
    "CR7 1 2 3",
    "CRC 1 2 3",
    "HI 1",
    "QTY 1 2",
    "HCP 1 2",
    "CAS 1 2 3",
    "OI 3 6",
    "MIA 1",
    "LX 1",
    "SV1 1 2 3 4",
    "SV2 1 3 4 5",
    "MEA 1 2 3",
    "PS1 1 2",
    "LIN 2 3",
    "SVD 1 2 3 5",
    "LQ 1 2",
    "FRM 1",
    "C001 1",
    "C003 1 2",
    "C022 1 2",
    "C023 1 3",
};

// Closed code lists: table name, the elements it checks, its codes.
struct CodeList {
    const char* name;
    std::vector<const char*> elements;
    const char* codes;
};

const CodeList kCodeLists[] = {
    {"AuthorizationQualifier", {"ISA01"}, "00 03"},
    {"SecurityQualifier", {"ISA03"}, "00 01"},
    {"InterchangeIdQualifier", {"ISA05", "ISA07"}, "01 14 20 27 28 29 30 33 ZZ"},
    {"AcknowledgmentRequested", {"ISA14"}, "0 1"},
    {"UsageIndicator", {"ISA15"}, "I P T"},
    {"FunctionalIdentifier", {"GS01"}, "HC"},
    {"ResponsibleAgency", {"GS07"}, "X"},
    {"TransactionSetIdentifier", {"ST01"}, "837"},
    {"HierarchicalStructure", {"BHT01"}, "0019"},
    {"EntityIdentifier",
     {"NM101"},
     "40 41 45 71 72 73 77 82 85 87 AO DK DN DQ FA IL LI P3 PE PR PW QB QC QD TL ZZ"},
    {"EntityType", {"NM102"}, "1 2"},
    {"HierarchicalLevel", {"HL03"}, "20 22 23"},
    {"HierarchicalChild", {"HL04"}, "0 1"},
    {"PayerResponsibility", {"SBR01"}, "A B C D E F G H P S T U"},
    {"Gender", {"DMG03"}, "F M U"},
    {"DateFormat", {"DTP02", "C02203"}, "D8 RD8 DT TM"},
    {"ContactFunction", {"PER01"}, "IC"},
    {"CommunicationQualifier", {"PER03", "PER05", "PER07"}, "EM EX FX TE UR"},
    {"AdjustmentGroup", {"CAS01"}, "CO CR OA PI PR"},
    {"YesNo", {"OI03"}, "N W Y"},
};

// ---- the guides' loops ---------------------------------------------------------------

// Loops and segments under the ST of each guide; rows as described at the
// top of the file.
const char* const kProfessional5010 = R"(
ST R 1
BHT R 1
1000A R 1
  NM1 R 1 NM101=41
  PER R 2
1000B R 1
  NM1 R 1 NM101=40
2000A R >1
  HL R 1 HL03=20
  PRV S 1
  CUR S 1
  2010AA R 1
    NM1 R 1 NM101=85
    N3 R 1
    N4 R 1
    REF R 3
    PER S 2
  2010AB S 1
    NM1 R 1 NM101=87
    N3 R 1
    N4 R 1
  2010AC S 1
    NM1 R 1 NM101=PE
    N3 R 1
    N4 R 1
    REF R 2
  2000B R >1
    HL R 1 HL03=22
    SBR R 1
    PAT S 1
    2010BA R 1
      NM1 R 1 NM101=IL
      N3 S 1
      N4 S 1
      DMG S 1
      REF S 2
      PER S 1
    2010BB R 1
      NM1 R 1 NM101=PR
      N3 S 1
      N4 S 1
      REF S 5
    @2300
    2000C S >1
      HL R 1 HL03=23
      PAT R 1
      2010CA R 1
        NM1 R 1 NM101=QC
        N3 R 1
        N4 R 1
        DMG R 1
        REF S 2
        PER S 1
      @2300
SE R 1
)";

const char* const kProfessional5010Claim = R"(
2300 S 100
  CLM R 1
  DTP S 20
  PWK S 10
  CN1 S 1
  AMT S 1
  REF S 16
  K3 S 10
  NTE S 1
  CR1 S 1
  CR2 S 1
  CRC S 8
  HI R 4
  HCP S 1
  2310A S 2
    NM1 R 1 NM101=DN|P3
    REF S 3
  2310B S 1
    NM1 R 1 NM101=82
    PRV S 1
    REF S 4
  2310C S 1
    NM1 R 1 NM101=77
    N3 R 1
    N4 R 1
    REF S 3
    PER S 1
  2310D S 1
    NM1 R 1 NM101=DQ
    REF S 4
  2310E S 1
    NM1 R 1 NM101=PW
    N3 R 1
    N4 R 1
  2310F S 1
    NM1 R 1 NM101=45
    N3 R 1
    N4 R 1
  2320 S 10
    SBR R 1
    CAS S 5
    AMT S 3
    OI R 1
    MOA S 1
    2330A R 1
      NM1 R 1 NM101=IL
      N3 S 1
      N4 S 1
      REF S 1
    2330B S 1
      NM1 R 1 NM101=PR
      N3 S 1
      N4 S 1
      DTP S 1
      REF S 6
    2330C S 2
      NM1 R 1 NM101=DN|P3
      REF R 3
    2330D S 1
      NM1 R 1 NM101=82
      REF R 3
    2330E S 1
      NM1 R 1 NM101=77
      REF R 3
    2330F S 1
      NM1 R 1 NM101=DQ
      REF R 3
    2330G S 1
      NM1 R 1 NM101=85
      REF R 2
  2400 R 50
    LX R 1
    SV1 R 1
    SV5 S 1
    PWK S 11
    CR1 S 1
    CR3 S 1
    CRC S 5
    DTP R 12
    QTY S 2
    MEA S 5
    CN1 S 1
    REF S 17
    AMT S 2
    K3 S 10
    NTE S 2
    PS1 S 1
    HCP S 1
    2410 S 1
      LIN R 1
      CTP R 1
      REF S 1
    2420A S 1
      NM1 R 1 NM101=82
      PRV S 1
      REF S 20
    2420B S 1
      NM1 R 1 NM101=QB
      REF S 20
    2420C S 1
      NM1 R 1 NM101=77
      N3 R 1
      N4 R 1
      REF S 3
    2420D S 1
      NM1 R 1 NM101=DQ
      REF S 20
    2420E S 1
      NM1 R 1 NM101=DK
      N3 S 1
      N4 S 1
      REF S 20
      PER S 1
    2420F S 2
      NM1 R 1 NM101=DN|P3
      REF S 20
    2420G S 1
      NM1 R 1 NM101=PW
      N3 R 1
      N4 R 1
    2420H S 1
      NM1 R 1 NM101=45
      N3 R 1
      N4 R 1
    2430 S 15
      SVD R 1
      CAS S 5
      DTP R 1
      AMT S 1
    2440 S >1
      LQ R 1
      FRM R 99
)";

const char* const kInstitutional5010 = R"(
ST R 1
BHT R 1
1000A R 1
  NM1 R 1 NM101=41
  PER R 2
1000B R 1
  NM1 R 1 NM101=40
2000A R >1
  HL R 1 HL03=20
  PRV S 1
  CUR S 1
  2010AA R 1
    NM1 R 1 NM101=85
    N3 R 1
    N4 R 1
    REF R 1
    PER S 2
  2010AB S 1
    NM1 R 1 NM101=87
    N3 R 1
    N4 R 1
  2010AC S 1
    NM1 R 1 NM101=PE
    N3 R 1
    N4 R 1
    REF R 2
  2000B R >1
    HL R 1 HL03=22
    SBR R 1
    2010BA R 1
      NM1 R 1 NM101=IL
      N3 S 1
      N4 S 1
      DMG S 1
      REF S 2
    2010BB R 1
      NM1 R 1 NM101=PR
      N3 S 1
      N4 S 1
      REF S 5
    @2300
    2000C S >1
      HL R 1 HL03=23
      PAT R 1
      2010CA R 1
        NM1 R 1 NM101=QC
        N3 R 1
        N4 R 1
        DMG R 1
        REF S 2
      @2300
SE R 1
)";

const char* const kInstitutional5010Claim = R"(
2300 S 100
  CLM R 1
  DTP R 4
  CL1 S 1
  PWK S 10
  CN1 S 1
  AMT S 1
  REF S 14
  K3 S 10
  NTE S 11
  CRC S 1
  HI R 25
  HCP S 1
  2310A S 1
    NM1 R 1 NM101=71
    PRV S 1
    REF S 4
  2310B S 1
    NM1 R 1 NM101=72
    REF S 4
  2310C S 1
    NM1 R 1 NM101=ZZ
    REF S 4
  2310D S 1
    NM1 R 1 NM101=82
    REF S 4
  2310E S 1
    NM1 R 1 NM101=77
    N3 R 1
    N4 R 1
    REF S 3
  2310F S 1
    NM1 R 1 NM101=DN
    REF S 3
  2320 S 10
    SBR R 1
    CAS S 5
    AMT S 3
    OI R 1
    MIA S 1
    MOA S 1
    2330A R 1
      NM1 R 1 NM101=IL
      N3 S 1
      N4 S 1
      REF S 1
    2330B S 1
      NM1 R 1 NM101=PR
      N3 S 1
      N4 S 1
      DTP S 1
      REF S 6
    2330C S 1
      NM1 R 1 NM101=71
      REF R 3
    2330D S 1
      NM1 R 1 NM101=72
      REF R 3
    2330E S 1
      NM1 R 1 NM101=ZZ
      REF R 3
    2330F S 1
      NM1 R 1 NM101=77
      REF R 3
    2330G S 1
      NM1 R 1 NM101=82
      REF R 3
    2330H S 1
      NM1 R 1 NM101=DN
      REF R 3
    2330I S 1
      NM1 R 1 NM101=85
      REF R 2
  2400 R 999
    LX R 1
    SV2 R 1
    PWK S 10
    DTP S 1
    REF S 3
    AMT S 2
    NTE S 1
    HCP S 1
    2410 S 1
      LIN R 1
      CTP R 1
      REF S 1
    2420A S 1
      NM1 R 1 NM101=72
      REF S 20
    2420B S 1
      NM1 R 1 NM101=ZZ
      REF S 20
    2420C S 1
      NM1 R 1 NM101=82
      REF S 20
    2420D S 1
      NM1 R 1 NM101=DN
      REF S 20
    2430 S 15
      SVD R 1
      CAS S 5
      DTP R 1
      AMT S 1
)";

const char* const kInstitutional4010 = R"(
ST R 1
BHT R 1
REF R 1
1000A R 1
  NM1 R 1 NM101=41
  PER R 2
1000B R 1
  NM1 R 1 NM101=40
2000A R >1
  HL R 1 HL03=20
  PRV S 1
  CUR S 1
  2010AA R 1
    NM1 R 1 NM101=85
    N3 R 1
    N4 R 1
    REF S 8
    PER S 2
  2010AB S 1
    NM1 R 1 NM101=87
    N3 R 1
    N4 R 1
    REF S 5
  2000B R >1
    HL R 1 HL03=22
    SBR R 1
    PAT S 1
    2010BA R 1
      NM1 R 1 NM101=IL
      N3 S 1
      N4 S 1
      DMG S 1
      REF S 5
    2010BB R 1
      NM1 R 1 NM101=PR
      N3 S 1
      N4 S 1
      REF S 6
    2010BC S 1
      NM1 R 1 NM101=QD
      N3 R 1
      N4 R 1
    2010BD S 1
      NM1 R 1 NM101=AO
      REF S 2
    @2300
    2000C S >1
      HL R 1 HL03=23
      PAT R 1
      2010CA R 1
        NM1 R 1 NM101=QC
        N3 R 1
        N4 R 1
        DMG R 1
        REF S 5
      @2300
SE R 1
)";

const char* const kInstitutional4010Claim = R"(
2300 S 100
  CLM R 1
  DTP R 4
  CL1 S 1
  PWK S 10
  CN1 S 1
  AMT S 10
  REF S 14
  K3 S 10
  NTE S 11
  CR6 S 1
  CRC S 10
  HI R 25
  QTY S 4
  HCP S 1
  2305 S 6
    CR7 R 1
    HSD S 12
  2310A S 1
    NM1 R 1 NM101=71
    PRV S 1
    REF S 5
  2310B S 1
    NM1 R 1 NM101=72
    REF S 5
  2310C S 1
    NM1 R 1 NM101=73
    PRV S 1
    REF S 5
  2310D S 1
    NM1 R 1 NM101=DN
    REF S 5
  2310E S 1
    NM1 R 1 NM101=FA|77
    N3 R 1
    N4 R 1
    REF S 5
  2320 S 10
    SBR R 1
    CAS S 99
    AMT S 15
    DMG S 1
    OI R 1
    MIA S 1
    MOA S 1
    2330A R 1
      NM1 R 1 NM101=IL
      N3 S 1
      N4 S 1
      REF S 3
    2330B S 1
      NM1 R 1 NM101=PR
      PER S 2
      DTP S 1
      REF S 6
    2330C S 1
      NM1 R 1 NM101=QC
      REF R 3
    2330D S 1
      NM1 R 1 NM101=71
      REF R 3
    2330E S 1
      NM1 R 1 NM101=72
      REF R 3
    2330F S 1
      NM1 R 1 NM101=73
      REF R 3
    2330H S 1
      NM1 R 1 NM101=FA|77
      REF R 3
  2400 R 999
    LX R 1
    SV2 R 1
    PWK S 10
    DTP S 1
    REF S 2
    AMT S 2
    NTE S 1
    HCP S 1
    2420A S 1
      NM1 R 1 NM101=71
      PRV S 1
      REF S 5
    2420B S 1
      NM1 R 1 NM101=72
      REF S 5
    2420C S 1
      NM1 R 1 NM101=73
      PRV S 1
      REF S 5
    2430 S 25
      SVD R 1
      CAS S 99
      DTP R 1
)";

const char* const kProfessional4010 = R"(
ST R 1
BHT R 1
REF R 1
1000A R 1
  NM1 R 1 NM101=41
  N2 S 1
  PER R 2
1000B R 1
  NM1 R 1 NM101=40
  N2 S 1
2000A R >1
  HL R 1 HL03=20
  PRV S 1
  CUR S 1
  2010AA R 1
    NM1 R 1 NM101=85
    N2 S 1
    N3 R 1
    N4 R 1
    REF S 16
    PER S 2
  2010AB S 1
    NM1 R 1 NM101=87
    N2 S 1
    N3 R 1
    N4 R 1
    REF S 5
  2000B R >1
    HL R 1 HL03=22
    SBR R 1
    PAT S 1
    2010BA R 1
      NM1 R 1 NM101=IL
      N2 S 1
      N3 S 1
      N4 S 1
      DMG S 1
      REF S 5
    2010BB R 1
      NM1 R 1 NM101=PR
      N2 S 1
      N3 S 1
      N4 S 1
      REF S 3
    2010BC S 1
      NM1 R 1 NM101=QD
      N2 S 1
      N3 R 1
      N4 R 1
    2010BD S 1
      NM1 R 1 NM101=AO
      N2 S 1
      REF S 2
    @2300
    2000C S >1
      HL R 1 HL03=23
      PAT R 1
      2010CA R 1
        NM1 R 1 NM101=QC
        N2 S 1
        N3 R 1
        N4 R 1
        DMG R 1
        REF S 5
      @2300
SE R 1
)";

const char* const kProfessional4010Claim = R"(
2300 S 100
  CLM R 1
  DTP S 20
  PWK S 10
  CN1 S 1
  AMT S 3
  REF S 16
  K3 S 10
  NTE S 1
  CR1 S 1
  CR2 S 1
  CRC S 8
  HI S 1
  HCP S 1
  2305 S 6
    CR7 R 1
    HSD S 12
  2310A S 2
    NM1 R 1 NM101=DN|P3
    PRV S 1
    REF S 5
  2310B S 1
    NM1 R 1 NM101=82
    PRV S 1
    REF S 5
  2310C S 1
    NM1 R 1 NM101=QB
    REF S 5
  2310D S 1
    NM1 R 1 NM101=77|FA|LI|TL
    N3 R 1
    N4 R 1
    REF S 5
  2310E S 1
    NM1 R 1 NM101=DQ
    REF S 5
  2320 S 10
    SBR R 1
    CAS S 99
    AMT S 10
    DMG S 1
    OI R 1
    MOA S 1
    2330A R 1
      NM1 R 1 NM101=IL
      N2 S 1
      N3 S 1
      N4 S 1
      REF S 3
    2330B S 1
      NM1 R 1 NM101=PR
      N2 S 1
      PER S 2
      DTP S 1
      REF S 6
    2330C S 1
      NM1 R 1 NM101=QC
      REF R 3
    2330D S 1
      NM1 R 1 NM101=DN|P3
      REF R 3
    2330E S 1
      NM1 R 1 NM101=82
      REF R 3
    2330F S 1
      NM1 R 1 NM101=QB
      REF R 3
    2330G S 1
      NM1 R 1 NM101=77|FA|LI|TL
      REF R 3
    2330H S 1
      NM1 R 1 NM101=DQ
      REF R 3
  2400 R 50
    LX R 1
    SV1 R 1
    SV5 S 1
    PWK S 10
    CR1 S 1
    CR2 S 5
    CR3 S 1
    CR5 S 1
    CRC S 5
    DTP R 14
    MEA S 5
    CN1 S 1
    REF S 12
    AMT S 3
    K3 S 10
    NTE S 1
    PS1 S 1
    HSD S 1
    HCP S 1
    2420A S 1
      NM1 R 1 NM101=82
      PRV S 1
      REF S 5
    2420B S 1
      NM1 R 1 NM101=QB
      REF S 5
    2420C S 1
      NM1 R 1 NM101=77|FA|LI|TL
      N3 R 1
      N4 R 1
      REF S 5
    2420D S 1
      NM1 R 1 NM101=DQ
      REF S 5
    2420E S 1
      NM1 R 1 NM101=DK
      N3 S 1
      N4 S 1
      REF S 5
      PER S 1
    2420F S 2
      NM1 R 1 NM101=DN|P3
      PRV S 1
      REF S 5
    2420G S 4
      NM1 R 1 NM101=PR
      REF R 2
    2430 S 25
      SVD R 1
      CAS S 99
      DTP R 1
    2440 S >1
      LQ R 1
      FRM R 99
)";

struct Guide {
    const char* messageName;
    const char* loops;
    const char* claimLoop;
    // The version texts that name the guide (GS08, and ST03 from 005010 on),
    // as a pattern and one by one.
    const char16_t* pattern;
    std::vector<const char*> versions;
    // Whether its ST carries the guide's version in ST03.
    bool versionInSt03;
};

const Guide kGuides[] = {
    {"837I-004010X096A1",
     kInstitutional4010,
     kInstitutional4010Claim,
     u"004010X096A1",
     {"004010X096A1"},
     false},
    {"837P-004010X098A1",
     kProfessional4010,
     kProfessional4010Claim,
     u"004010X098A1",
     {"004010X098A1"},
     false},
    {"837I-005010X223",
     kInstitutional5010,
     kInstitutional5010Claim,
     u"005010X223A[1-3]",
     {"005010X223A1", "005010X223A2", "005010X223A3"},
     true},
    {"837P-005010X222",
     kProfessional5010,
     kProfessional5010Claim,
     u"005010X222A[12]",
     {"005010X222A1", "005010X222A2"},
     true},
};

// ---- building --------------------------------------------------------------------------

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

std::map<std::string, std::vector<std::string>> Table(const char* const* rows, size_t count) {
    std::map<std::string, std::vector<std::string>> table;
    for (size_t i = 0; i < count; ++i) {
        std::vector<std::string> words = Words(rows[i]);
        const std::string name = words.front();
        words.erase(words.begin());
        table[name] = std::move(words);
    }
    return table;
}

const std::map<std::string, std::vector<std::string>>& Segments() {
    static const auto table = Table(kElements, std::size(kElements));
    return table;
}

const std::map<std::string, std::vector<std::string>>& Composites() {
    static const auto table = Table(kComposites, std::size(kComposites));
    return table;
}

const std::map<std::string, std::set<size_t>>& RequiredElements() {
    static const auto table = [] {
        std::map<std::string, std::set<size_t>> t;
        for (const char* row : kRequiredElements) {
            std::vector<std::string> words = Words(row);
            for (size_t i = 1; i < words.size(); ++i)
                t[words[0]].insert(size_t(std::stoul(words[i])));
        }
        return t;
    }();
    return table;
}

bool IsRequired(const std::string& owner, size_t index) {
    const auto found = RequiredElements().find(owner);
    return found != RequiredElements().end() && found->second.count(index) != 0;
}

std::u16string Wide(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// A real calendar date: CCYYMMDD, or YYMMDD when `century` is false (any
// two-digit year, 00 a leap year).
std::u16string DatePattern(bool century) {
    const std::string year = century ? "[0-9]{4}" : "[0-9]{2}";
    const std::string leap = "(0[48]|[2468][048]|[13579][26])";
    const std::string leapYear =
        century ? "([0-9]{2}" + leap + "|" + leap + "00)" : "(00|" + leap + ")";
    const std::string pattern =
        "(" + year +
        "((0[13578]|1[02])(0[1-9]|[12][0-9]|3[01])|(0[469]|11)(0[1-9]|[12][0-9]|30)|"
        "02(0[1-9]|1[0-9]|2[0-8]))|" +
        leapYear + "0229)";
    return std::u16string(pattern.begin(), pattern.end());
}

// A time of day, HHMM.
const char16_t kTimePattern[] = u"([01][0-9]|2[0-3])[0-5][0-9]";

// The element that holds a date the guides allow only as D8 (CCYYMMDD).
const char* const kD8Elements[] = {"DMG02"};

// The date formats a qualifier names, each a custom type checked by its
// pattern: an element of kQualifiedDates takes the type its qualifier
// (the element before it) names, so a DTP03 must be written as its DTP02
// says, and a diagnosis's date (C02204) as its C02203 says. A qualifier
// outside these leaves the date unchecked: the qualifier's own code list
// reports it. A range whose first date is after its second is refused.
struct DateFormat {
    const char* qualifier;
    uint32_t typeId;
};
const DateFormat kDateFormats[] = {{"D8", 1}, {"RD8", 2}, {"DT", 3}, {"TM", 4}};
const char* const kQualifiedDates[] = {"DTP03", "C02204"};

std::vector<CustomType> DateFormatTypes() {
    const std::u16string date = DatePattern(true);
    const std::u16string time = std::u16string(u"(") + kTimePattern + u")";
    const std::u16string patterns[] = {
        date,
        u"(?ordered-range)(" + date + u"-" + date + u")",
        u"(" + date + time + u")",
        time,
    };
    std::vector<CustomType> types;
    for (size_t i = 0; i < std::size(kDateFormats); ++i) {
        CustomType type;
        type.name = std::string("DateFormat") + kDateFormats[i].qualifier;
        type.id = kDateFormats[i].typeId;
        type.baseType = 4;
        type.plain = false;
        type.separatorFlags.assign(22, false);
        type.regularExpression = patterns[i];
        types.push_back(std::move(type));
    }
    return types;
}

// One element "TYPE MIN/MAX" as a text field named `name`: codes and texts
// as they stand, numbers, dates and times checked by a pattern.
Field Element(const std::string& name, const std::string& spec) {
    const size_t slash = spec.find('/');
    // The type is the leading letters, and the "0" of N0 (its implied
    // decimal places).
    size_t digits = 0;
    while (digits < spec.size() && spec[digits] >= 'A' && spec[digits] <= 'Z')
        ++digits;
    if (spec.compare(0, 2, "N0") == 0) digits = 2;
    if (slash == std::string::npos || digits >= slash)
        throw std::logic_error("bad element " + name + " " + spec);
    const std::string type = spec.substr(0, digits);
    Field f = TextField(name);
    f.minLength = uint32_t(std::stoul(spec.substr(digits, slash - digits)));
    f.maxLength = uint32_t(std::stoul(spec.substr(slash + 1)));
    if (type == "N0")
        f.picture = u"@-?[0-9]+";
    else if (type == "R")
        f.picture = u"@-?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)";
    else if (type == "DT")
        f.picture = u"@" + DatePattern(f.maxLength == 8);
    else if (type == "TM")
        f.picture = u"@[0-9]+";
    else if (type != "AN" && type != "ID")
        throw std::logic_error("bad element type " + name + " " + spec);
    for (const CodeList& list : kCodeLists)
        for (const char* element : list.elements)
            if (name == element) f.table = list.name;
    for (const char* element : kD8Elements)
        if (name == element) f.picture = u"@" + DatePattern(true);
    for (const char* element : kQualifiedDates) {
        if (name != element) continue;
        // The qualifier is the element before: field index of this
        // element's number less two.
        f.dataType = 11;
        f.variable.selectorField = uint32_t(std::stoul(name.substr(name.size() - 2)) - 2);
        for (const DateFormat& format : kDateFormats)
            f.variable.namedTypes.emplace_back(Wide(format.qualifier), format.typeId);
    }
    const size_t digitsAt = name.size() - 2;
    f.required = IsRequired(name.substr(0, digitsAt), size_t(std::stoul(name.substr(digitsAt))));
    return f;
}

std::string Numbered(const std::string& name, size_t index) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%02zu", name.c_str(), index);
    return text;
}

// The separators of a set: the outermost interchange takes the element
// separator from the character after "ISA", the component separator from
// ISA16 and the segment terminator from the character after ISA16 (and,
// from 00501 on, the repetition separator from ISA11); the inner sets take
// them over from the interchange.
void SetSeparators(MessageSet& set, bool outermost, bool repeats) {
    using testsupport::msglib::Fixed;
    set.separators.resize(22);
    auto fromIsa = [](const std::string& value, const std::string& path, int32_t position,
                      int32_t code) {
        Separator s;
        s.definitionKind = 1;
        s.value = value;
        s.fieldPath = path;
        s.position = position;
        s.positionCode = code;
        return s;
    };
    if (outermost) {
        set.separators[v3SepSegment] = fromIsa("~", "ISA", -1, testsupport::msglib::kAfter);
        set.separators[v3SepField1] = fromIsa("*", "ISA", 1, testsupport::msglib::kBefore);
        set.separators[v3SepField2] = fromIsa(":", "ISA/ISA16", 0, testsupport::msglib::kBetween);
        if (repeats)
            set.separators[v3SepRepeat] =
                fromIsa("^", "ISA/ISA11", 0, testsupport::msglib::kBetween);
    } else {
        set.initializeSeparatorsFromParent = true;
        set.separators[v3SepSegment] = Fixed("~", testsupport::msglib::kAfter);
        set.separators[v3SepField1] = Fixed("*", testsupport::msglib::kBefore);
        set.separators[v3SepField2] = Fixed(":", testsupport::msglib::kBetween);
    }
    // Line ends after a terminator: read with it, never written (no
    // position).
    constexpr int32_t kNowhere = 4;
    set.separators[v3SepGroup] = Fixed("\r\n", kNowhere);
    set.separators[v3SepMessage] = Fixed("\n", kNowhere);
    set.trimSegments = true;
}

// The segments of one set, added as the set's items first name them.
class SegmentTable {
public:
    explicit SegmentTable(MessageSet& set) : set_(set) {}

    // The segment `name` as 005010 sets it, or as 004010 does when `v4010`.
    int32_t Id(const std::string& name, bool v4010 = false) {
        v4010 = v4010 && Differs4010(name);
        const std::string key = v4010 ? name + " 004010" : name;
        auto it = ids_.find(key);
        if (it != ids_.end()) return it->second;
        auto spec = Segments().find(name);
        if (spec == Segments().end()) throw std::logic_error("no segment " + name);
        std::vector<Field> fields;
        size_t index = 0;
        for (const std::string& element : spec->second) {
            const std::string field = Numbered(name, ++index);
            auto composite = Composites().find(element);
            if (composite != Composites().end()) {
                fields.push_back(
                    CompositeField(field, CompositeId(element, v4010), IsRequired(name, index)));
            } else {
                fields.push_back(Element(field, v4010 ? Spec4010(field, element) : element));
            }
        }
        const int32_t id = int32_t(set_.segments.size() + 1);
        Segment segment = SegmentOf(uint32_t(id), name, std::move(fields), name);
        // Segments with a field whose type another field chooses say so.
        for (const Field& f : segment.fields)
            if (f.dataType == 11) segment.flags |= 1;
        set_.segments.push_back(std::move(segment));
        ids_[key] = id;
        return id;
    }

    Segment& Definition(const std::string& name) { return set_.segments[size_t(Id(name) - 1)]; }

private:
    uint32_t CompositeId(const std::string& name, bool v4010) {
        v4010 = v4010 && Differs4010(name);
        const std::string key = v4010 ? name + " 004010" : name;
        auto it = compositeIds_.find(key);
        if (it != compositeIds_.end()) return it->second;
        std::vector<Field> fields;
        size_t index = 0;
        for (const std::string& element : Composites().at(name)) {
            const std::string field = Numbered(name, ++index);
            fields.push_back(Element(field, v4010 ? Spec4010(field, element) : element));
        }
        const uint32_t id = uint32_t(set_.composites.size() + 1);
        Composite composite = CompositeOf(id, name, std::move(fields));
        for (const Field& f : composite.fields)
            if (f.dataType == 11) composite.flags |= 1;
        set_.composites.push_back(std::move(composite));
        compositeIds_[key] = id;
        return id;
    }

    MessageSet& set_;
    std::map<std::string, int32_t> ids_;
    std::map<std::string, uint32_t> compositeIds_;
};

void AddCodeLists(MessageSet& set) {
    for (const CodeList& list : kCodeLists) {
        ValidationTable table;
        table.name = list.name;
        for (const std::string& code : Words(list.codes))
            table.entries.push_back(Wide(code));
        set.tables.push_back(std::move(table));
    }
}

struct Row {
    int depth = 0;
    std::vector<std::string> words;
};

std::vector<Row> Rows(const std::string& text, const std::string& claimLoop) {
    std::vector<Row> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        Row row{int(start / 2), Words(line)};
        if (row.words[0] == "@2300") {
            for (Row claim : Rows(claimLoop, "")) {
                claim.depth += row.depth;
                rows.push_back(std::move(claim));
            }
            continue;
        }
        if (row.words.size() < 3) throw std::logic_error("short row: " + line);
        rows.push_back(std::move(row));
    }
    return rows;
}

uint32_t Repeat(const std::string& text) {
    return text == ">1" ? 0 : uint32_t(std::stoul(text));
}

// Whether the NM1 of loop `loop`, for entity `entity` (NM101), names its
// entity: every name loop's does but those of the other payer's providers
// and authorisations (2330C and on, and 2420G of 004010), which carry only
// the entity's identifiers, and those that are only addresses (the pay-to
// address of 005010, the ambulance pick-up and drop-off locations).
bool NamesItsEntity(const std::string& loop, const std::string& entity, bool v5010) {
    if (entity == "PW" || entity == "45" || (entity == "87" && v5010)) return false;
    if (loop == "2420G") return false;
    return loop.rfind("2330", 0) != 0 || loop == "2330A" || loop == "2330B";
}

// The items of the rows from `at` at `depth`, and their loops below them;
// `loop` is the loop they stand in.
std::vector<Item> Items(const std::vector<Row>& rows, size_t& at, int depth, SegmentTable& t,
                        bool v5010, const std::string& loop = "") {
    std::vector<Item> items;
    while (at < rows.size() && rows[at].depth == depth) {
        const Row& row = rows[at++];
        const std::string& name = row.words[0];
        const bool required = row.words[1] == "R";
        const uint32_t repeat = Repeat(row.words[2]);
        if (name[0] >= '0' && name[0] <= '9') {
            Item group = GroupItem("Loop" + name, Items(rows, at, depth + 1, t, v5010, name),
                                   required, repeat);
            if (required) group.minRepeats = 1;
            items.push_back(std::move(group));
            continue;
        }
        Item item = SegmentItem(name, t.Id(name, !v5010), required, repeat);
        if (required) item.minRepeats = 1;
        if (row.words.size() > 3) {
            const std::string& match = row.words[3];
            const size_t eq = match.find('=');
            item.matches.push_back(Match{match.substr(0, eq), Wide(match.substr(eq + 1))});
        }
        const std::string entity =
            row.words.size() > 3 ? row.words[3].substr(row.words[3].find('=') + 1) : "";
        if (name == "NM1" && NamesItsEntity(loop, entity, v5010)) {
            // NM103: the last or organisation name.
            ItemOverride named;
            named.index = 2;
            named.flags = 8;
            named.required = true;
            item.overrides.entries.push_back(named);
        }
        items.push_back(std::move(item));
    }
    if (at < rows.size() && rows[at].depth > depth)
        throw std::logic_error("row indented too deep: " + rows[at].words[0]);
    return items;
}

// A field's value must equal the field at `path` (a control number repeated
// in the trailer).
Equation Equals(uint32_t target, const std::string& path) {
    EqTermList terms;
    terms.operands.push_back({FieldValue(path), 0});
    Equation e;
    e.target = target;
    e.expression.termLists.push_back({terms, 0});
    return e;
}

// A field that counts: "#PATH" counts the elements at PATH of the enclosing
// message, "##S" the message's segments.
void Counting(Segment& segment, size_t index, const std::string& count) {
    Field& f = segment.fields[index];
    f.dataType = 0;
    f.picture.clear();
    f.defaultValue = Wide(count);
}

constexpr uint32_t kInterchangeSet = 1;
constexpr uint32_t kInterchange4010Set = 2;
constexpr uint32_t kGroupSet = 3;
constexpr uint32_t kClaimSet = 4;

MessageSet Interchange(uint32_t id, bool repeats) {
    MessageSet set;
    set.name = repeats ? "Interchange" : "Interchange-00401";
    set.id = id;
    SetSeparators(set, true, repeats);
    AddCodeLists(set);
    SegmentTable t(set);
    Segment& isa = t.Definition("ISA");
    // The version in ISA12 decides which interchange reads the header.
    isa.matches.push_back(Match{"ISA12", repeats ? u"00[5-9][0-9][0-9]" : u"00[0-4][0-9][0-9]"});
    Counting(t.Definition("IEA"), 0, "#FunctionalGroups");
    Item groups = MessageSetItem("FunctionalGroups", int32_t(kGroupSet), true, 0);
    groups.minRepeats = 1;
    Item iea = SegmentItem("IEA", t.Id("IEA"), true);
    iea.equations.push_back(Equals(1, "ISA/ISA13"));
    set.messages.push_back(
        MessageOf("Interchange", {SegmentItem("ISA", t.Id("ISA"), true), groups, iea}));
    return set;
}

MessageSet FunctionalGroup() {
    MessageSet set;
    set.name = "FunctionalGroup";
    set.id = kGroupSet;
    SetSeparators(set, false, false);
    AddCodeLists(set);
    SegmentTable t(set);
    Counting(t.Definition("GE"), 0, "#Transactions");
    Item transactions = MessageSetItem("Transactions", int32_t(kClaimSet), true, 0);
    transactions.minRepeats = 1;
    Item ge = SegmentItem("GE", t.Id("GE"), true);
    ge.equations.push_back(Equals(1, "GS/GS06"));
    set.messages.push_back(
        MessageOf("FunctionalGroup", {SegmentItem("GS", t.Id("GS"), true), transactions, ge}));
    return set;
}

// A pattern matching every text but those of `texts` (the empty text too):
// for each prefix of them, the prefix followed by a character none of them
// has next, and the prefix itself when it is not one of them.
std::u16string NoneOf(const std::vector<const char*>& texts) {
    std::map<std::string, std::set<char>> next; // prefix -> characters after it
    std::set<std::string> whole;
    for (const char* text : texts) {
        const std::string t(text);
        whole.insert(t);
        for (size_t i = 0; i <= t.size(); ++i) {
            std::set<char>& after = next[t.substr(0, i)];
            if (i < t.size()) after.insert(t[i]);
        }
    }
    std::string pattern;
    for (const auto& [prefix, after] : next) {
        std::string alternative = prefix;
        if (after.empty()) {
            alternative += ".+";
        } else {
            alternative += "[^";
            for (char c : after)
                alternative += c;
            alternative += "].*";
        }
        pattern += (pattern.empty() ? "" : "|") + alternative;
        if (!prefix.empty() && !whole.count(prefix)) pattern += "|" + prefix;
    }
    return Wide("(" + pattern + ")?");
}

std::vector<const char*> AllVersions() {
    std::vector<const char*> all;
    for (const Guide& guide : kGuides)
        all.insert(all.end(), guide.versions.begin(), guide.versions.end());
    return all;
}

// The items of one guide's transaction.
std::vector<Item> GuideItems(const Guide& guide, SegmentTable& t) {
    const std::vector<Row> rows = Rows(guide.loops, guide.claimLoop);
    size_t at = 0;
    std::vector<Item> items = Items(rows, at, 0, t, guide.versionInSt03);
    for (Item& item : items)
        if (item.name == "SE") item.equations.push_back(Equals(1, "ST/ST02"));
    return items;
}

// The transactions of every guide share one set: the guide a transaction
// follows is the one its group names in GS08, checked by the "(parent)"
// match entry of each guide's message. When GS08 names none of the guides
// (it is empty, or names another), a transaction from 005010 on follows the
// guide its ST03 names: a second message of each such guide, tried after
// all the others, holds for that case only.
MessageSet ClaimSet() {
    MessageSet set;
    set.name = "837";
    set.id = kClaimSet;
    SetSeparators(set, false, false);
    AddCodeLists(set);
    SegmentTable t(set);
    const char* const groupVersion = "(parent)/(parent)/GS/GS08";
    for (const Guide& guide : kGuides) {
        Message message = MessageOf(guide.messageName, GuideItems(guide, t));
        message.matches.push_back(Match{groupVersion, guide.pattern});
        set.messages.push_back(std::move(message));
    }
    for (const Guide& guide : kGuides) {
        if (!guide.versionInSt03) continue;
        Message message =
            MessageOf(std::string(guide.messageName) + "-ByST03", GuideItems(guide, t));
        message.matches.push_back(Match{groupVersion, NoneOf(AllVersions())});
        message.matches.push_back(Match{"ST/ST03", guide.pattern});
        set.messages.push_back(std::move(message));
    }
    Counting(t.Definition("SE"), 0, "##S");
    return set;
}

} // namespace

Definition Claim837Definition() {
    Definition d;
    d.customTypes = DateFormatTypes();
    d.hasVariableFields = true;
    d.sets.push_back(Interchange(kInterchangeSet, true));
    d.sets.push_back(Interchange(kInterchange4010Set, false));
    d.sets.push_back(FunctionalGroup());
    d.sets.push_back(ClaimSet());
    return d;
}

} // namespace testsupport::msglib::x12
