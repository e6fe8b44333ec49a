// Arbitrary recipe and recipe-index files through the crafting loaders, then the matching,
// the listing and the preview over whatever was kept. The first byte chooses the grid's
// contents, the filter item and the recipe level; the rest is served as the hand recipe
// file, the workbench recipe file and the index file alike.
#include <cstdint>
#include <string>

#include "fuzz/memory_files.h"
#include "game/framework/table_reader.h"
#include "game/play/recipes.h"

namespace {

// Fills every cell with the same small item and count, chosen by `choice`.
void FillGrid(CraftingGrid& grid, int cells, std::uint8_t choice) {
    grid.AllocTwoIntArrays(cells);
    for (int k = 0; k < cells; ++k) {
        grid.ids[k] = (choice >> (k % 4)) & 1 ? choice % 16 : 0;
        grid.counts[k] = choice % 7;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t choice = data[0];
    std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
    memory_files::Serve({{"list.txt", "s,hand.txt\r\ns,bench.txt\r\ns,index.txt\r\n"},
                         {"hand.txt", file},
                         {"bench.txt", file},
                         {"index.txt", file}});
    CraftingGrid hand, bench;
    RecipeIndex index;
    {
        TableReader list("list.txt");
        LoadCraftRecipes(list, hand, kHandGridCells);
        LoadCraftRecipes(list, bench, kBenchGridCells);
        LoadRecipeIndex(list, index);
    }
    FillGrid(hand, kHandGridCells, choice);
    FillGrid(bench, kBenchGridCells, choice);
    CountCraftable(hand, kHandGridCells);
    CountCraftable(bench, kBenchGridCells);
    index.filterItem = choice % 16;
    index.recipeLevel = choice;
    FilterRecipesByItem(index);
    for (std::size_t j = 0; j < index.filtered.size(); j += 2)
        PreviewRecipe(index, index.filtered[j]);
    if (!memory_files::AllClosed()) __builtin_trap();
    return 0;
}
