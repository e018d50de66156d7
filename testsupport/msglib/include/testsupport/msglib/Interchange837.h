// A synthetic 837 institutional interchange for benchmarks: one transaction
// of `claims` claims, each under its own subscriber loop with two service
// lines, readable with the institutional 5010 test definition.
#pragma once

#include <string>

namespace testsupport::msglib {

// Builds the interchange by appending to one string: the envelope and provider segments, then a
// block per claim, then the trailers. A running segment count goes along with the text, because
// the SE trailer has to state it. The control numbers in SE, GE and IEA repeat those in ST, GS and
// ISA, so they must be changed in pairs.
inline std::u16string Institutional837Interchange(int claims) {
    std::u16string t =
        u"ISA*03*9876543210*01*9876543210*30*000000005      *30*12345          *131031*1147*^*"
        u"00501*000000907*1*T*:~\n"
        u"GS*HC*000000005*54321*20131031*1147*1*X*005010X223A3~\n"
        u"ST*837*987654*005010X223A3~\n"
        u"BHT*0019*00*0123*19960918*0932*CH~\n"
        u"NM1*41*2*JONES HOSPITAL*****46*12345~\n"
        u"PER*IC*JANE DOE*TE*9005555555~\n"
        u"NM1*40*2*MEDICARE*****46*00120~\n"
        u"HL*1**20*1~\n"
        u"PRV*BI*PXC*203BA0200N~\n"
        u"NM1*85*2*JONES HOSPITAL*****XX*9876540809~\n"
        u"N3*225 MAIN STREET BARKLEY BUILDING~\n"
        u"N4*CENTERVILLE*PA*17111~\n"
        u"REF*EI*567891234~\n";
    // The segments from ST to REF; ISA and GS lie outside the transaction and are not counted.
    int segments = 11;
    for (int i = 0; i < claims; ++i) {
        // HL 1 is the provider, so the first claim gets HL 2 and the claim number C2.
        const std::string n = std::to_string(i + 2);
        const std::u16string id(n.begin(), n.end());
        t += u"HL*" + id +
             u"*1*22*0~\n"
             u"SBR*P*18*******MB~\n"
             u"NM1*IL*1*DOE*JON*T***MI*030005074A~\n"
             u"N3*125 CITY AVENUE~\n"
             u"N4*CENTERVILLE*PA*17111~\n"
             u"DMG*D8*19261111*M~\n"
             u"NM1*PR*2*MEDICARE B*****PI*00435~\n"
             u"CLM*C" +
             id +
             u"*89.93***14:A:1*Y*A*Y*Y~\n"
             u"DTP*434*D8*19960911~\n"
             u"CL1*3**01~\n"
             u"HI*BK:3669~\n"
             u"HI*BF:4019*BF:79431~\n"
             u"LX*1~\n"
             u"SV2*0305*HC:85025*13.39*UN*1.00~\n"
             u"DTP*472*D8*19960911~\n"
             u"LX*2~\n"
             u"SV2*0730*HC:93005*76.54*UN*3.00~\n"
             u"DTP*472*D8*19960911~\n";
        // Must match the number of segments in the block above.
        segments += 18;
    }
    // SE counts itself: one claim gives 11 + 18 + 1 = 30.
    const std::string count = std::to_string(segments + 1);
    t += u"SE*" + std::u16string(count.begin(), count.end()) + u"*987654~\n";
    t += u"GE*1*1~\nIEA*1*000000907~";
    return t;
}

} // namespace testsupport::msglib
