#include "foodchain.h"

#include "texts.h"

#include <algorithm>
#include <limits>

namespace {

constexpr std::uint32_t biomassMax = std::numeric_limits<std::uint32_t>::max();

// rate × figure / divisor, computed exactly and held at the largest figure.
std::uint32_t scaled(std::uint16_t rate, std::uint32_t figure, std::uint32_t divisor)
{
    const std::uint64_t result = std::uint64_t{rate} * figure / divisor;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(result, biomassMax));
}

// A loss larger than the figure leaves nothing, not a wrapped-around figure.
std::uint32_t reduced(std::uint32_t figure, std::uint32_t loss)
{
    return figure > loss ? figure - loss : 0;
}

} // namespace

void TFoodChain::InitToRestartSim()
{
    lwBM_Grass = 1000000;
    lwBM_Rabbit = 20000;
    lwBM_Fox = 200;
    wYr = 0;
    EstablishInitialRates();
}

void TFoodChain::DoYear()
{
    MakeNoteOfPreviousBiomasses();
    GrassAdd();
    GrassReduce();
    RabbitsAdd();
    RabbitsReduce();
    FoxesAdd();
    FoxesReduce();
    // The year column counts the steps since the restart; it holds at its largest.
    if (wYr < std::numeric_limits<std::uint16_t>::max())
        ++wYr;
}

void TFoodChain::EstablishInitialRates()
{
    wGrassAd = 1020;
    wGrassRd = 2;
    wRabbitAd = 1040;
    wRabbitRd = 15;
    wFoxAd = 1400;
    wFoxRd = 998;
}

void TFoodChain::MakeNoteOfPreviousBiomasses()
{
    lwBM_GrassPrev = lwBM_Grass;
    lwBM_RabbitPrev = lwBM_Rabbit;
    lwBM_FoxPrev = lwBM_Fox;
}

// Each reduce sub-step starts again from the figure noted at the start of the
// year, so what the add sub-step stored before it is replaced unread.

void TFoodChain::GrassAdd()
{
    lwBM_Grass = scaled(wGrassAd, lwBM_GrassPrev, 1000);
}

void TFoodChain::GrassReduce()
{
    lwBM_Grass = reduced(lwBM_GrassPrev, scaled(wGrassRd, lwBM_Rabbit, 100));
}

void TFoodChain::RabbitsAdd()
{
    lwBM_Rabbit = scaled(wRabbitAd, lwBM_RabbitPrev, 1000);
}

void TFoodChain::RabbitsReduce()
{
    lwBM_Rabbit = reduced(lwBM_RabbitPrev, scaled(wRabbitRd, lwBM_Fox, 100));
}

void TFoodChain::FoxesAdd()
{
    lwBM_Fox = scaled(wFoxAd, lwBM_FoxPrev, 1000);
}

void TFoodChain::FoxesReduce()
{
    lwBM_Fox = scaled(wFoxRd, lwBM_FoxPrev, 1000);
}

std::string TFoodChain::sReportRow() const
{
    return sLeftPadded(wYr, 4) + sLeftPadded(lwBM_Grass, 11) + sLeftPadded(lwBM_Rabbit, 11)
        + sLeftPadded(lwBM_Fox, 10);
}

std::string sSpokenAfterYear(const TFoodChain &model)
{
    return model.sReportRow();
}

std::string sSpokenAfterRestart(const TFoodChain &model)
{
    return std::string(texts::restartNotice) + ' ' + model.sReportRow();
}

std::string sLeftPadded(std::uint32_t lwToRender, std::uint8_t bHowMany)
{
    std::string sTmpL = std::to_string(lwToRender);
    if (sTmpL.size() < bHowMany)
        sTmpL.insert(0, bHowMany - sTmpL.size(), ' ');
    return sTmpL;
}
