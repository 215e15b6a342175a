// The space-weather dashboard. Imported for its effects; until the space
// viewer arrives it builds nothing, dispatches nothing and calls no command.
export {};
