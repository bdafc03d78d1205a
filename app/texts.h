// vetrina: the texts of the eight scrolling items.
//
// The motto, the poem, the captions, the credit line and the help lines are the program's own;
// the prose text comes from the raw-data resource 1. The builders turn them into what each item
// shows:
//   PoemText()        "* IMMAGINE *" and the five fragments joined with nothing between them
//   ProseLine(prose)  every CR LF pair becomes one space, then every "-" is removed
//   CreditText()      the web address, CR LF, "2012"
//   HelpText()        every help line followed by CR LF, one more CR LF after the digit keys
// The vertical items show MakeLineList (scroll/scroll_item.h) of their text.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace vetrina {

inline constexpr std::string_view kMotto =
    "Ipsit fuctoribus ad imbecillis intellectur QUINTAR ZEM dicit 2012";
inline constexpr std::string_view kPoemTitle = "* IMMAGINE *";
inline constexpr std::array<std::string_view, 5> kPoemFragments = {
    "Nel vetro muto ",             //
    "dorme un paese di carta ",    //
    "il vento lo sfoglia piano ",  //
    "finche' la notte ",           //
    "lo richiude.",
};
inline constexpr std::string_view kOnceCaption = "UNA SOLA VOLTA";
inline constexpr std::string_view kVanishCaption = "LOOP A SPARIZIONE";
inline constexpr std::string_view kWebAddress = "www.vetrina.example";
inline constexpr std::string_view kYear = "2012";

inline constexpr std::string_view kHelpTitle = "Help (spazio=pausa)";
inline constexpr std::array<std::string_view, 5> kDigitHelp = {
    "0 --> tipo  0=",
    "1 --> tipo  1=",
    "7 --> tipo -3=effetto speciale",
    "8 --> tipo -2=effetto speciale",
    "9 --> tipo -1=effetto speciale",
};
inline constexpr std::array<std::string_view, 15> kLetterHelp = {
    "q --> riparte lo scrolling da 0",
    "w --> flip verticale",
    "e --> flip orizzontale",
    "r --> specchio orizzontale",
    "t --> specchio verticale",
    "z --> 180 gradi",
    "u --> sfuoca1",
    "i --> rimette originale",
    "o --> negativo",
    "a --> sfuoca2",
    "s --> nero su acqua",
    "d --> grigio",
    "f --> bianco e nero",
    "g --> color grigio",
    "h --> color stop",
};

std::string PoemText();
std::string ProseLine(std::string_view prose);
std::string CreditText();
std::string HelpText();

}  // namespace vetrina
