export * from "./defaults";
export * from "./entries";
export * from "./locale";
export * from "./numbers";
export * from "./settings";
export * from "./time";
export * from "./zones";
