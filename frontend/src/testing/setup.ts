// Screens are lazily loaded modules; under a full parallel run their first
// import can take longer than the testing library's one-second wait.
import { configure } from "@testing-library/react";

configure({ asyncUtilTimeout: 5000 });
