#ifndef FOODCHAIN_H
#define FOODCHAIN_H

#include <cstdint>
#include <string>

// The three-level food chain: grass, rabbits that eat grass, foxes that eat
// rabbits, each one whole-number biomass figure. A front end holds one and
// writes its report row to the top of its log after each restart and step.
class TFoodChain
{
public:
    // Starting figures and rates, year 0.
    void InitToRestartSim();
    // One simulated year: the sub-steps below, in this order, then the year.
    void DoYear();

    void EstablishInitialRates();
    void MakeNoteOfPreviousBiomasses();
    void GrassAdd();
    void GrassReduce();
    void RabbitsAdd();
    void RabbitsReduce();
    void FoxesAdd();
    void FoxesReduce();

    // The year and the three figures as one row of the report log.
    std::string sReportRow() const;

private:
    std::uint32_t lwBM_Grass = 0;
    std::uint32_t lwBM_Rabbit = 0;
    std::uint32_t lwBM_Fox = 0;
    std::uint32_t lwBM_GrassPrev = 0;
    std::uint32_t lwBM_RabbitPrev = 0;
    std::uint32_t lwBM_FoxPrev = 0;
    std::uint16_t wYr = 0;
    std::uint16_t wGrassAd = 0;
    std::uint16_t wGrassRd = 0;
    std::uint16_t wRabbitAd = 0;
    std::uint16_t wRabbitRd = 0;
    std::uint16_t wFoxAd = 0;
    std::uint16_t wFoxRd = 0;
};

// What a screen reader speaks once a front end has written a step's row at
// the top of its log: the row as the log shows it; after a restart, the
// restart notice and then the starting row. Every front end speaks these words.
std::string sSpokenAfterYear(const TFoodChain &model);
std::string sSpokenAfterRestart(const TFoodChain &model);

// The decimal digits of lwToRender, right-justified with blanks to at least
// bHowMany characters; a longer number comes back whole.
std::string sLeftPadded(std::uint32_t lwToRender, std::uint8_t bHowMany);

#endif // FOODCHAIN_H
